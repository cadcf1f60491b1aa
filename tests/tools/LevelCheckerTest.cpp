// levelc check's reading of one game's report and its sums over the runs of a level.
#include "tools/levelc/CurveTargets.h"
#include "tools/levelc/LevelChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

// Wraps one game object in a complete report. The game text is spliced in unquoted, so it must
// itself be valid JSON. The last scene's name tells whether the run got as far as the results.
std::string report(const std::string& game, const std::string& lastScene = "GameOverScene") {
    return R"({"scenes":[{"name":"BootLayer","time":0.0},{"name":")" + lastScene + R"(","time":9.0}],"game":)" +
           game + R"(,"frames":10,"seconds":1.0})";
}

TEST(LevelCheckerTest, ReadsWhetherTheLevelWasWonAndEveryShipLost) {
    struct Case {
        const char* what;
        std::string json;
        bool completed;
        int deaths;
        bool continued;
    };
    // Distance 100 appears in every case, so it cannot decide the outcome alone: the boss case
    // reaches it with won false and four losses, and must read as not completed. Only the older
    // report, which has no won field, falls back to distance and lives.
    const Case cases[] = {
        {"won without a loss",
         report(R"({"lives":3,"distance":100,"final_score":9000,"continued":false,"won":true,"losses":[]})"), true, 0,
         false},
        {"won after two losses",
         report(R"({"lives":1,"distance":100,"final_score":5000,"continued":false,"won":true,)"
                R"("losses":[{"time":12.5,"action":4},{"time":30.0,"action":9}]})"),
         true, 2, false},
        {"lost at the boss: distance 100 but not won",
         report(R"({"lives":0,"distance":100,"final_score":3000,"continued":false,"won":false,"losses":[)"
                R"({"time":1,"action":1},{"time":2,"action":2},{"time":3,"action":3},{"time":4,"action":4}]})"),
         false, 4, false},
        {"an older report without won or losses: distance and lives decide",
         report(R"({"lives":2,"distance":100,"final_score":3000,"continued":true})"), true, 2, true},
        {"cut short before the results", report(R"({"lives":3,"distance":100,"final_score":0,"continued":false,)"
                                                R"("won":false,"losses":[]})",
                                                "GameScene"),
         false, 0, false},
    };
    for (const Case& c : cases) {
        LevelChecker::Run run;
        std::string error;
        // Stops the test here on a failed parse, since the fields compared below would then mean
        // nothing.
        ASSERT_TRUE(LevelChecker::parseReport(c.json, run, error)) << c.what << ": " << error;
        EXPECT_EQ(run.completed, c.completed) << c.what;
        EXPECT_EQ(run.deaths, c.deaths) << c.what;
        EXPECT_EQ(run.continued, c.continued) << c.what;
    }
    LevelChecker::Run run;
    std::string error;
    // Both a null game and text that is not JSON must be refused, not read as a run without
    // losses.
    EXPECT_FALSE(LevelChecker::parseReport(R"({"scenes":[],"game":null})", run, error));
    EXPECT_FALSE(LevelChecker::parseReport("not json", run, error));
}

TEST(LevelCheckerTest, TheHardestStretchIsTheTenSecondsWithMostLosses) {
    LevelChecker::LevelSummary summary;
    summary.skill = "casual";
    // The score is 1000 plus the number of losses, so the three runs below score 1002, 1003 and
    // 1000 and the summary's score range can be checked.
    auto run = [](bool completed, bool continued, std::initializer_list<LevelChecker::Run::Loss> losses) {
        LevelChecker::Run r;
        r.completed = completed;
        r.continued = continued;
        r.finalScore = 1000 + static_cast<int64_t>(losses.size());
        r.losses = losses;
        r.deaths = static_cast<int>(losses.size());
        return r;
    };
    // Two runs lose ships around 40 s, one early; the stretch from 38 s holds three losses.
    LevelChecker::add(summary, run(true, false, {{5.0, 2}, {41.0, 17}}));
    LevelChecker::add(summary, run(false, true, {{38.0, 16}, {44.5, 18}, {60.0, 25}}));
    LevelChecker::add(summary, run(true, false, {}));
    // The default stretch is 10 s long and is sought over the losses of all runs together. From
    // 38.0 s it reaches 48.0 s and takes in 38.0, 41.0 and 44.5, but not 5.0 or 60.0. Action 16
    // belongs to the loss that opens it.
    const LevelChecker::Stretch hardest = LevelChecker::hardestStretch(summary);
    EXPECT_DOUBLE_EQ(hardest.from, 38.0);
    EXPECT_EQ(hardest.losses, 3);
    EXPECT_EQ(hardest.action, 16);
    // The closest two losses, at 38.0 and 41.0 s, are 3 s apart, so a 2 s stretch holds one at
    // most. A summary without runs has no losses to report.
    EXPECT_EQ(LevelChecker::hardestStretch(summary, 2.0).losses, 1);
    EXPECT_EQ(LevelChecker::hardestStretch(LevelChecker::LevelSummary{}).losses, 0);

    // The continued run is also the one not completed, so both completions are clean. Deaths are 2
    // + 3 + 0 = 5, which over three runs gives the 1.67 ships lost a run in the text below.
    EXPECT_EQ(summary.runs, 3);
    EXPECT_EQ(summary.completions, 2);
    EXPECT_EQ(summary.cleanCompletions, 2);
    EXPECT_EQ(summary.continues, 1);
    EXPECT_EQ(summary.totalDeaths, 5);
    EXPECT_EQ(summary.maxDeaths, 3);
    EXPECT_EQ(LevelChecker::format(summary),
              "level 0: completed 2/3, score 1000 to 1003, deaths 0 to 3 (5 in all), casual: 1.67 ships lost a run, "
              "2/3 without a continue, 1 continue bought, hardest 10 s from 38.0 s (action 16): 3 ships lost");
}

TEST(LevelCheckerTest, ReadsTheReleaseOfEachLossAndNamesTheCostliestOfTheStretch) {
    LevelChecker::Run run;
    std::string error;
    // The third loss has no release, which must read as -1 so that it is not counted towards a
    // real one.
    ASSERT_TRUE(LevelChecker::parseReport(
        report(R"({"lives":1,"distance":100,"final_score":5,"continued":false,"won":true,"losses":[)"
               R"({"time":10,"action":4,"release":3},{"time":12,"action":5,"release":3},{"time":15,"action":6}]})"),
        run, error))
        << error;
    ASSERT_EQ(run.losses.size(), 3u);
    EXPECT_EQ(run.losses[0].release, 3);
    EXPECT_EQ(run.losses[2].release, -1);
    LevelChecker::LevelSummary summary;
    LevelChecker::add(summary, run, 1);
    // All three losses lie within 5 s and so share one stretch. It takes action 4 from its first
    // loss and release 3 because two of the three name it.
    const LevelChecker::Stretch hardest = LevelChecker::hardestStretch(summary);
    EXPECT_EQ(hardest.action, 4);
    EXPECT_EQ(hardest.release, 3);
    EXPECT_EQ(hardest.releaseLosses, 2);
    EXPECT_NE(LevelChecker::format(summary).find("3 ships lost, 2 to the release at action 3"), std::string::npos)
        << LevelChecker::format(summary);
}

// Each bound of the curve's targets, missed once, is named with its level, skill and bound.
TEST(LevelCheckerTest, TheCurvesTargetsNameEachBoundMissed) {
    testfiles::TempFolder tmp;
    const std::string path = tmp / "curve.targets";
    // The temporary stream closes at the end of this statement, so load sees the whole file. Lists
    // hold one bound per level: novice must clear 90 % of level 0 and may clear 0 % of level 1.
    std::ofstream(path) << R"(// comments are allowed
        {"novice": {"min_clear": [90, 0], "max_drop": 30},
         "casual": {"max_clear": [100, 60], "ship_spread": {"level": 1, "max_points": 20}},
         "expert": {"rising_losses": true},
         "perfect": {"no_losses": true}})";
    CurveTargets targets;
    std::string error;
    ASSERT_TRUE(CurveTargets::load(path, targets, error)) << error;
    // `clean` of 4 runs per level, ships 0 to 3, each losing `lost` ships (released by action 7).
    auto cell = [](const char* skill, int level, std::vector<bool> clean, int lost) {
        LevelChecker::LevelSummary s;
        s.skill = skill;
        s.level = level;
        for (std::size_t i = 0; i < clean.size(); ++i) {
            LevelChecker::Run run;
            run.completed = clean[i];
            for (int k = 0; k < lost; ++k) {
                // The fields are time, action, release and seed. The seed is the run's index plus
                // one, while add below gets the plain index as the ship.
                run.losses.push_back({20.0 + k, 5, 7, static_cast<int>(i) + 1});
            }
            run.deaths = lost;
            LevelChecker::add(s, run, static_cast<int>(i));
        }
        return s;
    };
    // Novice falls from 75 % to 0 %, missing min_clear on level 0 and max_drop on level 1.
    // Casual's single failure on level 1 is the run of ship 3, so 75 % exceeds max_clear 60 and
    // that ship's 0 % against 100 % exceeds the spread of 20. Expert loses one ship a run on both
    // levels, which is no rise.
    const std::vector<LevelChecker::LevelSummary> summaries{
        cell("novice", 0, {true, true, true, false}, 0), cell("novice", 1, {false, false, false, false}, 1),
        cell("casual", 0, {true, true, true, true}, 0),  cell("casual", 1, {true, true, true, false}, 0),
        cell("expert", 0, {true, true, true, true}, 1),  cell("expert", 1, {true, true, true, true}, 1),
        cell("perfect", 0, {true, true, true, true}, 0), cell("perfect", 1, {true, true, true, true}, 0),
    };
    std::vector<LevelChecker::LevelSummary> withLoss = summaries;
    // Only the copy gets a loss for perfect, so summaries still keeps the no_losses target for the
    // check near the end.
    withLoss.back() = cell("perfect", 1, {true}, 1);
    // The callback turns an action into words for the message. It is given the release, 7, and not
    // action 5 at which the ship was lost.
    const auto misses = targets.misses(withLoss, [](int level, int action) {
        return "action " + std::to_string(action) + " of level " + std::to_string(level);
    });
    // The 30-95 % interval agrees with the Wilson score interval for 3 clears in 4 runs.
    const std::vector<std::string> expected{
        "level 0: novice cleared 75 % of 4 runs without a continue (95 % interval 30-95 %), below min_clear 90 %",
        "level 1: novice cleared 75 points fewer than level 0, more than max_drop 30",
        "level 1: casual cleared 75 % of 4 runs without a continue (95 % interval 30-95 %), above max_clear 60 %",
        "level 1: casual cleared 0 % with Boomerang against 100 % with MachineGun, more than ship_spread's 20 "
        "points apart",
        "level 1: expert lost 1.00 ships a run, no more than level 0's 1.00 (rising_losses)",
        "level 1: perfect lost a ship (seed 1, at 20.0 s): released by action 7 of level 1, an unavoidable pattern "
        "(no_losses)",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(std::find(misses.begin(), misses.end(), line), misses.end()) << line;
    }
    // The loop accepts the lines in any order, so the count is what catches an extra or repeated
    // miss.
    EXPECT_EQ(misses.size(), expected.size());
    // Without the lost ship the no_losses line alone disappears. Just the number of misses is
    // compared, so the callback's text does not matter.
    EXPECT_TRUE(targets.misses(summaries, [](int, int) { return std::string(); }).size() == expected.size() - 1);

    // A misspelled bound, an unknown skill, a percentage above 100 and text that is not JSON. Each
    // replaces the file's contents, and the error must name the path so that the user knows which
    // file to correct.
    for (const char* bad : {R"({"novice": {"min_clears": [90]}})", R"({"pro": {}})", R"({"casual": {"min_clear": [120]}})",
                            "not json"}) {
        std::ofstream(path) << bad;
        EXPECT_FALSE(CurveTargets::load(path, targets, error)) << bad;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // A file that does not exist is a failure too, not an empty set of targets.
    EXPECT_FALSE(CurveTargets::load(tmp / "missing.targets", targets, error));
}

} // namespace

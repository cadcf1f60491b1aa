// levelc check's reading of one game's report and its sums over the runs of a level.
#include "tools/levelc/LevelChecker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The raw string closes and reopens around lastScene and game, so game is spliced in as raw JSON
// and must bring its own braces. Passing another lastScene makes a report of a game that stopped
// elsewhere.
std::string report(const std::string& game, const std::string& lastScene = "GameOverScene") {
    return R"({"scenes":[{"name":"BootLayer","time":0.0},{"name":")" + lastScene + R"(","time":9.0}],"game":)" +
           game + R"(,"frames":10,"seconds":1.0})";
}

// Where losses is present, the deaths match its length: two entries mean 2 deaths, whatever lives
// says. The won flag outranks the distance, so distance 100 with won false is not a completed
// level. Only a report with neither field falls back on distance and lives.
TEST(LevelCheckerTest, ReadsWhetherTheLevelWasWonAndEveryShipLost) {
    struct Case {
        const char* what;
        std::string json;
        bool completed;
        int deaths;
        bool continued;
    };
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
        ASSERT_TRUE(LevelChecker::parseReport(c.json, run, error)) << c.what << ": " << error;
        EXPECT_EQ(run.completed, c.completed) << c.what;
        EXPECT_EQ(run.deaths, c.deaths) << c.what;
        EXPECT_EQ(run.continued, c.continued) << c.what;
    }
    // A null game and text that is not JSON both return false, so such a run is told apart from
    // one that was played and lost.
    LevelChecker::Run run;
    std::string error;
    EXPECT_FALSE(LevelChecker::parseReport(R"({"scenes":[],"game":null})", run, error));
    EXPECT_FALSE(LevelChecker::parseReport("not json", run, error));
}

TEST(LevelCheckerTest, TheHardestStretchIsTheTenSecondsWithMostLosses) {
    LevelChecker::LevelSummary summary;
    summary.skill = "casual";
    auto run = [](bool completed, bool continued, std::initializer_list<LevelChecker::Run::Loss> losses) {
        LevelChecker::Run r;
        r.completed = completed;
        r.continued = continued;
        // The score carries the number of losses, so the three runs below score 1002, 1003 and
        // 1000 and the summary must span 1000 to 1003.
        r.finalScore = 1000 + static_cast<int64_t>(losses.size());
        r.losses = losses;
        r.deaths = static_cast<int>(losses.size());
        return r;
    };
    // Two runs lose ships around 40 s, one early; the stretch from 38 s holds three losses.
    LevelChecker::add(summary, run(true, false, {{5.0, 2}, {41.0, 17}}));
    // The 38 s loss is added after the 41 s one, so the stretch must be found by time across runs.
    // Ten seconds from 38.0 take in 38.0, 41.0 and 44.5, and the action reported, 16, is that of
    // the first of them.
    LevelChecker::add(summary, run(false, true, {{38.0, 16}, {44.5, 18}, {60.0, 25}}));
    LevelChecker::add(summary, run(true, false, {}));
    const LevelChecker::Stretch hardest = LevelChecker::hardestStretch(summary);
    EXPECT_DOUBLE_EQ(hardest.from, 38.0);
    EXPECT_EQ(hardest.losses, 3);
    EXPECT_EQ(hardest.action, 16);
    // The closest two losses, at 38 s and 41 s, are 3 s apart, so a 2 s stretch holds one at most.
    EXPECT_EQ(LevelChecker::hardestStretch(summary, 2.0).losses, 1);
    EXPECT_EQ(LevelChecker::hardestStretch(LevelChecker::LevelSummary{}).losses, 0);

    EXPECT_EQ(summary.runs, 3);
    EXPECT_EQ(summary.completions, 2);
    EXPECT_EQ(summary.cleanCompletions, 2);
    EXPECT_EQ(summary.continues, 1);
    EXPECT_EQ(summary.totalDeaths, 5);
    EXPECT_EQ(summary.maxDeaths, 3);
    // Five losses over three runs give 1.67 a run. The level number is 0 because the summary's was
    // not set here.
    EXPECT_EQ(LevelChecker::format(summary),
              "level 0: completed 2/3, score 1000 to 1003, deaths 0 to 3 (5 in all), casual: 1.67 ships lost a run, "
              "2/3 without a continue, 1 continue bought, hardest 10 s from 38.0 s (action 16): 3 ships lost");
}

} // namespace

/*
 * Runs the built levelc as a child process and judges its lint, build and describe commands by
 * exit status and printed text. Each test writes its levels into a temporary folder of its own,
 * passes the paths to the helper that starts the tool, and looks for expected pieces in the
 * output. Lint findings come from a table of faulty levels, one test per row. Built level files
 * are also read back through the game's loader check and the generated schema accessors. Status 0
 * stands for success, 1 for a level at fault and 2 for a refused command line or output path.
 */
#include "schema/levels_generated.h"
#include "src/data/TimelineLoader.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

// What a finished run left: its exit code, or -1 if there was none, and stdout and stderr mixed
// into one text.
struct ToolRun {
    int status;
    std::string out;
};

// The shell splits the arguments, so several files are passed as one string with spaces between
// them, and a path must not contain any itself. If the shell cannot be started, the result keeps
// -1 and an empty text.
ToolRun levelc(const std::string& args) {
    std::string cmd = std::string(PYRELITH_BINARY_DIR "/tools/levelc/levelc ") + args + " 2>&1";
    ToolRun r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    // Reads until the child closes its end, appending by count, since a block from fread has no
    // terminating null.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    int status = ::pclose(p);
    // pclose gives a wait status, not the exit code, so the macros have to take it apart.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Passed with --schema by the build and some describe calls; the tests that leave the option out
// show that describe also works without it.
const char* schema = PYRELITH_SOURCE_DIR "/schema/levels.fbs";

// One faulty level and the text lint has to print for it. The strings are literals, so the
// pointers stay valid for the whole run.
struct LintCase {
    // Also becomes the end of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores. Two names are compared in the test body to tell parse
    // errors apart.
    const char* name;
    const char* json;
    const char* finding; ///< expected in the output, after the file name (and its action index)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LintCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LintCase& c, std::ostream* os) {
    *os << c.name;
}

class LintTest : public ::testing::TestWithParam<LintCase> {};

TEST_P(LintTest, ReportsTheFindingWithFileAndActionAndFails) {
    TempFolder tmp;
    std::string file = tmp / "level.json";
    // Each case gets a fresh file, and the finding must begin with exactly the path passed to
    // lint.
    writeFile(file, GetParam().json);
    ToolRun r = levelc("lint " + file);
    EXPECT_EQ(r.status, 1) << r.out;
    // Parse errors come from the parser as "<file>:<line>: <column>: error: ...".
    bool parseError =
        std::string(GetParam().name) == "unknown_field" || std::string(GetParam().name) == "not_json";
    std::string prefix = parseError ? file + ":1:" : file + ": ";
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // output starts with the prefix.
    EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(GetParam().finding), std::string::npos) << r.out;
}

// In loop_begin_unclosed the one LoopEnd closes the inner loop, which leaves action 0 open. In
// loop_across_end_index the LoopEnd is at index 2, which is end_index itself and so outside the
// part that plays. In skip_past_last only one action follows action 1, yet it skips 2. The nested
// loops multiply: 255 * 255 = 65025 releases with no wait between them, while the single loop of
// 65 is just one over the 64 of a frame.
INSTANTIATE_TEST_SUITE_P(
    Findings, LintTest,
    ::testing::Values(
        LintCase{"end_index_past_actions",
                 R"({"end_index": 3, "actions": [{"type": "Wait"}, {"type": "Noop"}]})",
                 "end_index 3 is outside the actions"},
        LintCase{"end_index_negative", R"({"end_index": -1, "actions": [{"type": "Wait"}]})",
                 "end_index -1 is outside the actions"},
        LintCase{"end_index_absent", R"({"actions": [{"type": "Wait"}, {"type": "Wait"}]})",
                 "end_index is 0 (or absent)"},
        LintCase{"no_actions", R"({"end_index": 0})", "no actions"},
        LintCase{"loop_end_alone", R"({"end_index": 2, "actions": [{"type": "Wait"}, {"type": "LoopEnd"}]})",
                 "action 1: LoopEnd without an open LoopBegin"},
        LintCase{
            "loop_begin_unclosed",
            R"({"end_index": 3, "actions": [{"type": "LoopBegin", "count": 2}, {"type": "LoopBegin", "count": 2},
                     {"type": "LoopEnd"}]})",
            "action 0: LoopBegin without a matching LoopEnd"},
        LintCase{"loop_across_end_index",
                 R"({"end_index": 2, "actions": [{"type": "Wait"}, {"type": "LoopBegin", "count": 2},
                     {"type": "LoopEnd"}]})",
                 "action 1: LoopBegin without a matching LoopEnd"},
        LintCase{"skip_past_last",
                 R"({"end_index": 3, "actions": [{"type": "RandomVariable", "variable": "v", "count": 2},
                     {"type": "SkipUnlessEqual", "variable": "v", "value": 1, "skip": 2}, {"type": "Wait"}]})",
                 "action 1: skip 2 runs past the last action"},
        LintCase{"random_without_variable",
                 R"({"end_index": 1, "actions": [{"type": "RandomVariable", "count": 2}]})",
                 "action 0: RandomVariable without a variable"},
        LintCase{"skip_with_empty_variable",
                 R"({"end_index": 2, "actions": [{"type": "SkipUnlessEqual", "variable": "", "skip": 1},
                     {"type": "Wait"}]})",
                 "action 0: SkipUnlessEqual without a variable"},
        LintCase{"random_count_zero",
                 R"({"end_index": 1, "actions": [{"type": "RandomVariable", "variable": "v"}]})",
                 "action 0: RandomVariable with count 0"},
        LintCase{"type_outside_enum", R"({"end_index": 2, "actions": [{"type": "Wait"}, {"type": 20}]})",
                 "action 1: type 20 is not an ActionType"},
        LintCase{"breakable_outside_enum",
                 R"({"end_index": 1, "actions": [{"type": "Line", "breakable": 12}]})",
                 "action 0: breakable 12 is not a BreakableType"},
        LintCase{"bonus_outside_enum", R"({"end_index": 1, "actions": [{"type": "Line", "bonus": -1}]})",
                 "action 0: bonus -1 is not a BonusType"},
        LintCase{"color_outside_enum", R"({"end_index": 1, "actions": [{"type": "Line", "color": 25}]})",
                 "action 0: color 25 is not a ColorType"},
        LintCase{"unknown_field", R"({"end_index": 1, "actions": [{"tpye": "Line"}]})", "unknown field"},
        // What the game would hold back: a burst past a frame's releases (and past the live
        // limit), nested loops multiplying one release, and a fire interval below a step.
        LintCase{"burst_of_releases",
                 R"({"end_index": 4, "actions": [{"type": "Wait"}, {"type": "LoopBegin", "count": 65},)"
                 R"( {"type": "Line"}, {"type": "LoopEnd"}]})",
                 "action 2: 65 releases without a wait from here: the game releases 64 a frame"},
        // The walk draws as the game does: a second count-0 draw takes 1, so the burst is not skipped.
        LintCase{
            "burst_behind_a_second_count_zero_draw",
            R"({"end_index": 8, "actions": [{"type": "Wait"}, {"type": "RandomVariable", "variable": "v"},)"
            R"( {"type": "RandomVariable", "variable": "v"},)"
            R"( {"type": "SkipUnlessEqual", "variable": "v", "value": 1, "skip": 3},)"
            R"( {"type": "LoopBegin", "count": 65}, {"type": "Line"}, {"type": "LoopEnd"}, {"type": "Wait"}]})",
            "action 5: 65 releases without a wait from here"},
        LintCase{"nested_loops_past_the_live_limit",
                 R"({"end_index": 6, "actions": [{"type": "Wait"}, {"type": "LoopBegin", "count": 255},)"
                 R"( {"type": "LoopBegin", "count": 255}, {"type": "Line"}, {"type": "LoopEnd"},)"
                 R"( {"type": "LoopEnd"}]})",
                 "action 3: 65025 releases without a wait from here: the game releases 64 a frame, the rest "
                 "at the next frames, and refuses any past 512 alive"},
        LintCase{"fire_interval_below_a_step",
                 R"({"end_index": 1, "actions": [{"type": "Line", "breakable": "EnemyShip", "fire_interval": 1e-38}]})",
                 "action 0: fire_interval 1e-38 s is shorter than a step"},
        LintCase{"not_json", R"({"end_index": 1, "actions": [)", "error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelcTest, CleanLevelPassesLint) {
    TempFolder tmp;
    std::string file = tmp / "ok.json";
    // The skip at action 4 passes over action 5 and lands right behind the last of the six
    // actions. That is the furthest a skip may go, and lint accepts it.
    writeFile(file, R"({"end_index": 4, "boss_level": true, "actions": [
        {"type": "LoopBegin", "count": 2}, {"wait": 1, "type": "Line", "breakable": "Duck", "bonus": "None"},
        {"type": "LoopEnd"}, {"type": "RandomVariable", "variable": "v", "count": 2},
        {"type": "SkipUnlessEqual", "variable": "v", "value": 1, "skip": 1},
        {"wait": 2, "type": "BossZigzag", "breakable": "Boss", "health": 50}]})");
    ToolRun r = levelc("lint " + file);
    EXPECT_EQ(r.status, 0) << r.out;
    // A warning leaves the status at 0, so only the empty output shows that lint had nothing to
    // say.
    EXPECT_EQ(r.out, "");
}

// A release played with a normal level's last action never reaches the ship: lint warns about
// each one released at that moment (also through a loop), and passes. A boss level goes on past
// its end, so nothing is said there.
TEST(LevelcTest, LintWarnsAboutAReleaseAsTheLevelsLastActionWithoutFailing) {
    TempFolder tmp;
    // The tail of a level, without its opening brace: both files below put their own end_index and
    // boss flag in front, so they differ in nothing but the flag.
    const std::string body = R"("actions": [
        {"wait": 1, "type": "Line", "breakable": "Ufo1", "bonus": "None"},
        {"wait": 2, "type": "LoopBegin", "count": 2}, {"type": "Line", "breakable": "Comet", "bonus": "None"},
        {"type": "LoopEnd"}, {"type": "Line", "breakable": "Ufo2", "bonus": "None"}]})";
    const std::string normal = tmp / "normal.json";
    writeFile(normal, R"({"end_index": 5, )" + body);
    ToolRun r = levelc("lint " + normal);
    EXPECT_EQ(r.status, 0) << r.out;
    // Ufo1 is released at 1 s. The loop begins at 3 s and nothing waits after that, so the comets
    // (action 2) and Ufo2 (action 4) come at 3 s, the moment the level ends. Action 0 is two
    // seconds earlier and must not be named.
    EXPECT_NE(r.out.find(normal + ": action 2: warning: released as the level's last action"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(normal + ": action 4: warning: released as the level's last action"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("action 0:"), std::string::npos) << r.out;
    const std::string boss = tmp / "boss.json";
    writeFile(boss, R"({"end_index": 5, "boss_level": true, )" + body);
    r = levelc("lint " + boss);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

TEST(LevelcTest, ShippedLevelsPassLint) {
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(PYRELITH_SOURCE_DIR "/levels")) {
        if (e.path().extension() == ".json") {
            files.push_back(e.path().string());
        }
    }
    // An empty or moved folder would otherwise let the test pass without looking at a single
    // level.
    ASSERT_FALSE(files.empty());
    std::string args = "lint";
    for (const auto& f : files) {
        args += " " + f;
    }
    ToolRun r = levelc(args);
    // Only the status counts here, so a shipped level may carry warnings.
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(LevelcTest, BuildJoinsLevelsInFileNameOrder) {
    TempFolder tmp;
    // The second level is written and passed first, so an output in argument order would fail the
    // checks below.
    writeFile(tmp / "b/02-second.json",
              R"({"end_index": 2, "actions": [{"type": "Wait"}, {"type": "Wait"}]})");
    writeFile(tmp / "a/01-first.json", R"({"end_index": 1, "boss_level": true, "actions": [
        {"wait": 1.5, "type": "Line", "breakable": "Ufo3", "variable": "name"}]})");
    std::string out = tmp / "assets/.iap_config";
    std::filesystem::create_directories(tmp / "assets");
    ToolRun r = levelc(std::string("build --schema ") + schema + " --out " + out + " " +
                       (tmp / "b/02-second.json") + " " + (tmp / "a/01-first.json"));
    ASSERT_EQ(r.status, 0) << r.out;

    std::string bytes = readFile(out);
    // The accessors read straight from this buffer without copying, so bytes must stay alive and
    // unchanged as long as root and first are used.
    auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Has to come before the accessors: they follow the offsets in the buffer without checking
    // them, and a damaged file would lead them out of it.
    ASSERT_TRUE(TimelineLoader::verify(data, bytes.size()));
    auto* root = zelnarok::fbs::GetTimelines(data);
    ASSERT_EQ(root->timelines()->size(), 2u);
    const auto* first = root->timelines()->Get(0);
    EXPECT_TRUE(first->boss_level());
    EXPECT_EQ(first->end_index(), 1);
    EXPECT_FLOAT_EQ(first->actions()->Get(0)->wait(), 1.5f);
    EXPECT_EQ(first->actions()->Get(0)->breakable(), zelnarok::fbs::BreakableType::Ufo3);
    EXPECT_EQ(first->actions()->Get(0)->variable()->str(), "name");
    EXPECT_EQ(root->timelines()->Get(1)->end_index(), 2);
    EXPECT_EQ(root->timelines()->Get(1)->actions()->size(), 2u);
    // The level file is the only entry, so the build leaves no temporary file beside it.
    EXPECT_EQ(tmp.entries("assets"), std::vector<std::string>{".iap_config"});
}

TEST(LevelcTest, FailedBuildLeavesTheOldLevelFile) {
    TempFolder tmp;
    writeFile(tmp / "01.json", R"({"end_index": 1, "actions": [{"type": "Wait"}]})");
    // The misspelt type makes this file fail. The first file is good, but one bad level is enough
    // to stop the whole build.
    writeFile(tmp / "02.json", R"({"end_index": 1, "actions": [{"type": "Wiat"}]})");
    std::string out = tmp / ".iap_config";
    writeFile(out, "previous");
    ToolRun r = levelc(std::string("build --schema ") + schema + " --out " + out + " " + (tmp / "01.json") +
                       " " + (tmp / "02.json"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("02.json"), std::string::npos) << r.out;
    // The old content must survive whole: writing the good level before reading the bad one would
    // show here.
    EXPECT_EQ(readFile(out), "previous");
    EXPECT_EQ(levelc("build --out " + out).status, 2); // no level files
}

// What levelc writes replaces what is at the path: a FIFO or a link there is refused, untouched.
TEST(LevelcTest, OutputsHeldByAnythingButARegularFileAreRefused) {
    TempFolder tmp;
    const std::string level = tmp / "01.json";
    writeFile(level, R"({"end_index": 1, "actions": [{"type": "Wait"}]})");
    const std::string fifo = tmp / "fifo";
    // Opening a FIFO for writing blocks until somebody reads it, so a tool that did not look at
    // the path first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(tmp / "mine.png", "mine");
    // The link leads to an existing regular file, so a check that follows links would let it
    // through.
    std::filesystem::create_symlink(tmp / "mine.png", tmp / "link.png");
    const std::string cases[] = {
        std::string("build --schema ") + schema + " --out " + fifo + " " + level,
        std::string("build --schema ") + schema + " --out " + (tmp / "link.png") + " " + level,
        std::string("describe --schema ") + schema + " --plot " + fifo + " " + level,
        std::string("describe --schema ") + schema + " --plot " + (tmp / "link.png") + " " + level,
        "check --plot " + fifo,
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const ToolRun r = levelc(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("is not a regular file"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.png"));
    // Writing through the link would have changed this file while leaving the link in place.
    EXPECT_EQ(readFile(tmp / "mine.png"), "mine");
}

TEST(LevelcTest, DescribePlaysWaitsLoopsSkipsAndRandomVariables) {
    TempFolder tmp;
    std::string file = tmp / "level.json";
    // The clock adds up each wait as its action plays: 2.0 for action 0, 3.0 at LoopBegin, then
    // 3.5 and 4.0 for the two rounds. LoopBegin's own wait counts once, as the loop returns to the
    // action after it. With the comet skipped, Follow comes at 5.0.
    writeFile(file, R"({"end_index": 8, "actions": [
        {"wait": 2.0, "type": "Line", "breakable": "Meteoroid", "bonus": "None"},
        {"wait": 1.0, "type": "LoopBegin", "count": 2},
        {"wait": 0.5, "type": "Line", "breakable": "Ufo1", "bonus": "Star"},
        {"wait": 0.0, "type": "LoopEnd"},
        {"wait": 0.0, "type": "RandomVariable", "variable": "v", "count": 3},
        {"wait": 0.0, "type": "SkipUnlessEqual", "variable": "v", "value": 1, "skip": 1},
        {"wait": 4.0, "type": "Line", "breakable": "Comet", "bonus": "Turbo"},
        {"wait": 1.0, "type": "Follow", "breakable": "Duck", "bonus": "Shield"},
        {"wait": 9.0, "type": "Line", "breakable": "Spike", "bonus": "None"}]})");
    ToolRun r = levelc("describe " + file);
    ASSERT_EQ(r.status, 0) << r.out;
    // Looks in the output of r by reference. The strings searched for include the column spacing,
    // so a change in the table's layout fails these checks too.
    auto has = [&](const std::string& text) { return r.out.find(text) != std::string::npos; };
    EXPECT_TRUE(has("     2.00      0  Line             Meteoroid")) << r.out;
    EXPECT_TRUE(has("     3.50      2  Line             Ufo1")) << r.out;
    EXPECT_TRUE(has("     4.00      2  Line             Ufo1")) << r.out;
    EXPECT_TRUE(has("v = 0")) << r.out;
    // v is 0, not 1: the comet and its 4 s wait are skipped.
    EXPECT_FALSE(has("Comet")) << r.out;
    EXPECT_TRUE(has("     5.00      7  Follow           Duck")) << r.out;
    // The Spike sits at end_index: never played on a normal level.
    EXPECT_FALSE(has("Spike")) << r.out;
    EXPECT_TRUE(has("level end at 5.00 s")) << r.out;
    // Totals count what was played, not what is written: Ufo1 twice for its two rounds, no Comet
    // and no Spike.
    EXPECT_TRUE(has("released 4: Duck x1 Meteoroid x1 Ufo1 x2")) << r.out;
    // Each Ufo1 of the loop carries a Star, which makes two. The Turbo went with the skipped
    // comet, and a bonus of None is not listed.
    EXPECT_TRUE(has("pickups: Shield x1 Star x2")) << r.out;
}

} // namespace

namespace {

TEST(LevelcTest, DescribeShowsTheBossEpilogueFromItsStart) {
    TempFolder tmp;
    std::string file = tmp / "boss.json";
    // Actions 0 and 1 come before end_index and make up the fight; the epilogue starts at action
    // 2.
    writeFile(file, R"({"end_index": 2, "boss_level": true, "actions": [
        {"wait": 3.0, "type": "BossZigzag", "breakable": "Boss", "health": 90, "bonus": "None"},
        {"wait": 2.0, "type": "Wait"},
        {"wait": 7.0, "type": "Line", "breakable": "Duck", "bonus": "Star"},
        {"wait": 1.5, "type": "Line", "breakable": "DuckMirrored", "bonus": "Star"}]})");
    ToolRun r = levelc("describe " + file);
    ASSERT_EQ(r.status, 0) << r.out;
    auto has = [&](const std::string& text) { return r.out.find(text) != std::string::npos; };
    EXPECT_TRUE(has("     3.00      0  BossZigzag       Boss              90")) << r.out;
    // 3 s until the boss and 2 s of Wait after it: playback stops at end_index and does not run on
    // into the epilogue.
    EXPECT_TRUE(has("playback halts at 5.00 s")) << r.out;
    // The epilogue's first action plays at once: its own wait is not applied.
    EXPECT_TRUE(has("     0.00      2  Line             Duck")) << r.out;
    // Epilogue times start again from 0, so this is the action's own 1.5 s and not 5 + 1.5. Being
    // the last action, it also sets the epilogue's length.
    EXPECT_TRUE(has("     1.50      3  Line             DuckMirrored")) << r.out;
    EXPECT_TRUE(has("epilogue length 1.50 s")) << r.out;
}

} // namespace

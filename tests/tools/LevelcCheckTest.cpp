// levelc check: the autopilot plays levels in game processes and the tool sums them up.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testfiles::TempFolder;

// The status stays -1 when the shell could not be started or did not exit normally. An exit code
// lies in 0 to 255, so -1 never passes for one.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs the built tool through the shell and collects stdout and stderr together. The arguments are
// pasted in as they stand, so paths in them must hold no spaces or shell characters.
ToolRun levelc(const std::string& args) {
    const std::string cmd = std::string(PYRELITH_BINARY_DIR "/tools/levelc/levelc ") + args + " 2>&1";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    // The pipe is read to its end first: a child with more output than the pipe holds would
    // otherwise block while pclose waits for it.
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The stream is a temporary, so the text is flushed and the file closed before the next process
// reads it.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Groups in order: level, completed runs, runs, lowest and highest score, lowest and highest
// deaths, deaths in all.
const std::regex summaryLine(
    R"(level (\d+): completed (\d+)/(\d+), score (\d+) to (\d+), deaths (\d+) to (\d+) \((\d+) in all\))");

TEST(LevelcCheckTest, ShippedLevelIsCompletedAndSummedUpOnOneLine) {
    const ToolRun r = levelc("check --level 1 --seeds 2");
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, summaryLine)) << r.out;
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[3], "2");
    EXPECT_GE(std::stoi(m[2]), 1);
    EXPECT_LE(std::stol(m[4]), std::stol(m[5]));
    EXPECT_GT(std::stol(m[4]), 0);
    // stderr is in the output too, so one newline means that the summary is all the tool printed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST(LevelcCheckTest, ALevelWhoseEndCannotBeReachedFailsTheCheck) {
    TempFolder tmp;
    // The build's assets with a level file of two levels: a short one, and a boss level without its
    // boss, which halts at its end for ever.
    const std::string assets = tmp / "assets";
    fs::create_directories(assets);
    for (const auto& entry : fs::directory_iterator(PYRELITH_ASSET_ROOT)) {
        // The level file is left out so that build can create its own there; levelc refuses to
        // write where a link stands.
        if (entry.path().filename() != ".iap_config") {
            fs::create_symlink(entry.path(), fs::path(assets) / entry.path().filename());
        }
    }
    writeFile(tmp / "src/01.json", R"({"end_index": 1, "actions": [{"type": "Wait", "wait": 1}]})");
    writeFile(tmp / "src/02.json",
              R"({"end_index": 1, "boss_level": true, "actions": [{"type": "Wait", "wait": 1}]})");
    const ToolRun built = levelc("build --out " + (tmp / "assets/.iap_config") + " " + (tmp / "src/01.json") +
                                 " " + (tmp / "src/02.json"));
    ASSERT_EQ(built.status, 0) << built.out;

    const ToolRun r = levelc("check --seeds 1 --assets " + assets);
    // Status 1 says that the check ran and a level failed; a refused command line gives 2.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("level 0: completed 1/1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("level 1: completed 0/1"), std::string::npos) << r.out;
}

// Assets of the build with the level file built from `sources` instead of the shipped one.
std::string assetsWith(const TempFolder& tmp, const std::string& name, const std::vector<std::string>& sources) {
    // The name keeps several asset folders apart in one temporary folder, as "unfair" and "fair"
    // below.
    const std::string assets = tmp / name;
    fs::create_directories(assets);
    for (const auto& entry : fs::directory_iterator(PYRELITH_ASSET_ROOT)) {
        if (entry.path().filename() != ".iap_config") {
            fs::create_symlink(entry.path(), fs::path(assets) / entry.path().filename());
        }
    }
    std::string args = "build --out " + assets + "/.iap_config";
    for (const std::string& source : sources) {
        args += " " + source;
    }
    const ToolRun built = levelc(args);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function returning a string.
    EXPECT_EQ(built.status, 0) << built.out;
    return assets;
}

// A wall of comets across the whole width: even the perfect skill loses a ship there, and the
// check fails naming the release of the wall, not the wait that played after it.
TEST(LevelcCheckTest, AShipThePerfectSkillLosesFailsTheCheckWithTheReleaseNamed) {
    TempFolder tmp;
    const std::string assets = assetsWith(tmp, "unfair", {PYRELITH_SOURCE_DIR "/tests/tools/fixtures/unfair-wall.json"});
    const ToolRun r = levelc("check --seeds 1 --assets " + assets);
    EXPECT_EQ(r.status, 1) << r.out;
    std::smatch m;
    const std::regex named(R"(missed: level 0: perfect lost a ship \(seed 1, at [0-9.]+ s\): released by action (\d+) \(Line Comet\), an unavoidable pattern)");
    ASSERT_TRUE(std::regex_search(r.out, m, named)) << r.out;
    // The captured index must lie in 1 to 10: blame put on action 0 or 11 fails here.
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_LE(std::stoi(m[1]), 10);

    // The curve's targets name the skill and the bound a level misses.
    writeFile(tmp / "strict.targets", R"({"perfect": {"max_clear": [50]}})");
    const std::string fair = assetsWith(tmp, "fair", {PYRELITH_SOURCE_DIR "/levels/01-first-light.json"});
    const ToolRun strict = levelc("check --seeds 1 --assets " + fair + " --targets " + (tmp / "strict.targets"));
    EXPECT_EQ(strict.status, 1) << strict.out;
    // One clear in one run is 100 %, above the 50 allowed. The lower end agrees with a Wilson
    // interval: 1 / (1 + 1.96²) = 0.207, so 21 %. That it lies below 50 does not excuse the level.
    EXPECT_NE(strict.out.find("missed: level 0: perfect cleared 100 % of 1 runs without a continue (95 % interval "
                              "21-100 %), above max_clear 50 %"),
              std::string::npos)
        << strict.out;
    writeFile(tmp / "bad.targets", R"({"perfect": {"min_clears": [50]}})");
    // An unknown key makes the targets file unusable, which gives status 2, unlike a target that
    // was read and missed.
    EXPECT_EQ(levelc("check --seeds 1 --assets " + fair + " --targets " + (tmp / "bad.targets")).status, 2);
}

TEST(LevelcCheckTest, EachSkillAskedForGetsItsLineAndThePlotDrawsThemAll) {
    TempFolder tmp;
    const std::string plot = tmp / "curve.png";
    const ToolRun r = levelc("check --level 0 --seeds 2 --skill novice,expert --jobs 2 --targets none --plot " + plot);
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    std::string rest = r.out;
    std::vector<std::string> skills;
    const std::regex skillLine(R"(level 0: completed \d+/2, .*\), (\w+): \d+\.\d\d ships lost a run, \d+/2 without a continue)");
    while (std::regex_search(rest, m, skillLine)) {
        // The match points into rest, so the skill is copied out before rest is cut down to what
        // follows. The dot in the pattern matches no newline, which keeps each match on one line.
        skills.push_back(m[1]);
        rest = m.suffix();
    }
    EXPECT_EQ(skills, (std::vector<std::string>{"novice", "expert"})) << r.out;
    std::ifstream in(plot, std::ios::binary);
    // Eight null bytes to start with: if the plot is missing the read changes nothing and the
    // comparison with the PNG signature fails.
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8)) << r.out;
}

TEST(LevelcCheckTest, BadOptionsAndAMissingGameExitWithStatusTwo) {
    // Besides values out of range, these cover a level file given to check, a skill named twice
    // and an empty name after a comma.
    for (const std::string args :
         {"check --seeds 0", "check --seeds many", "check --level -1", "check --level 99",
          "check --game /nonexistent/pyrelith", "check level.json", "check --skill pro",
          "check --skill novice,novice", "check --skill novice,", "check --jobs 0"}) {
        SCOPED_TRACE(args);
        const ToolRun r = levelc(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("levelc"), std::string::npos) << r.out;
    }
}

} // namespace

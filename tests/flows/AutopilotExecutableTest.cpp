// `pyrelith --headless --autopilot` as a script would run it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string executable = std::string(PYRELITH_BINARY_DIR) + "/src/pyrelith";

class AutopilotExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(executable)) << "build pyrelith first: " << executable;
        // The process id keeps test processes running side by side out of each other's folders; a
        // leftover from an earlier process with the same id is cleared first.
        dir = fs::temp_directory_path() / ("pyrelith-autopilot-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Runs with a fresh data folder; the exit status, and stdout in `out`.
    int run(const std::string& args, std::string& out) {
        // A new folder for each call, so nothing saved by one run can change the next.
        const fs::path data = dir / ("data" + std::to_string(runs++));
        fs::create_directories(data);
        const fs::path stdoutFile = dir / "stdout.txt";
        // The paths are quoted for the shell, while `args` is left open so that it splits into
        // separate options. With empty input the game cannot wait for a terminal.
        const std::string command = "'" + executable + "' " + args + " --data-dir '" + data.string() +
                                    "' >'" + stdoutFile.string() + "' 2>/dev/null </dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(stdoutFile);
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        // std::system gives a wait status, not an exit code. A run killed by a signal becomes -1,
        // which no normal exit (0 to 255) can equal.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path dir;
    int runs = 0;
};

TEST_F(AutopilotExecutableTest, AnUnboundedHeadlessGameIsFlownToItsResultsTheSameWayTwice) {
    std::string first;
    std::string again;
    ASSERT_EQ(run("--headless --autopilot --level 1 --ship Tank --report --seed 3", first), 0);
    ASSERT_EQ(run("--headless --autopilot --level 1 --ship Tank --report --seed 3", again), 0);
    // The whole reports are compared as text, although each run had its own data folder, so
    // nothing in them may depend on that folder or on the clock.
    EXPECT_EQ(first, again);

    rapidjson::Document report;
    // A fatal check, because the lookups below need a parsed object.
    ASSERT_FALSE(report.Parse(first.c_str()).HasParseError()) << first;
    const auto& scenes = report["scenes"].GetArray();
    ASSERT_GE(scenes.Size(), 3u);
    // The last scene entered shows that the flight reached its end and was not cut off midway.
    EXPECT_STREQ(scenes[scenes.Size() - 1]["name"].GetString(), "GameOverScene");
    const auto& game = report["game"];
    EXPECT_EQ(game["level"].GetInt(), 1);
    EXPECT_STREQ(game["ship"].GetString(), "Tank");
    EXPECT_EQ(game["distance"].GetInt(), 100);
    EXPECT_FALSE(game["continued"].GetBool());
    EXPECT_GT(game["score"].GetInt(), 0);
    // Far past the ten seconds an unbounded headless run gets without the autopilot.
    EXPECT_GT(report["seconds"].GetDouble(), 60.0);
}

TEST_F(AutopilotExecutableTest, AnExplicitBoundStillEndsTheRun) {
    std::string out;
    ASSERT_EQ(run("--headless --autopilot --level 0 --frames 300 --report --seed 1", out), 0);
    rapidjson::Document report;
    ASSERT_FALSE(report.Parse(out.c_str()).HasParseError()) << out;
    // The autopilot lifts only the default limit: a given frame count is met exactly, with the
    // game still in play.
    EXPECT_EQ(report["frames"].GetUint64(), 300u);
    EXPECT_STREQ(report["scenes"][report["scenes"].Size() - 1]["name"].GetString(), "GameScene");
}

TEST_F(AutopilotExecutableTest, TheFlagTakesNoValue) {
    std::string out;
    // Status 2 is a refusal of the command line; a crash would give -1 and a normal run 0.
    EXPECT_EQ(run("--headless --autopilot=yes", out), 2);
}

} // namespace

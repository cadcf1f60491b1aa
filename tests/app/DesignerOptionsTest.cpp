// The level designer's options of the `pyrelith` executable, run as a designer would.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const std::string executable = std::string(PYRELITH_BINARY_DIR) + "/src/pyrelith";

// What one run of the executable left behind. The status stays at -1 unless the command exited
// normally.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives an empty string for a file that cannot be opened, so a missing output file reads like an
// empty one.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the word, adds an escaped quote and opens the word again: it's becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

/// Every file under `dir` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    // With the error code a missing folder gives an empty map instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) {
            // The keys are relative paths, so comparing two maps finds added, removed and changed
            // files, but not a file rewritten with the same bytes.
            files[fs::relative(entry.path(), dir).string()] = slurp(entry.path().string());
        }
    }
    return files;
}

class DesignerOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test's body.
        ASSERT_TRUE(fs::exists(executable)) << "build pyrelith first: " << executable;
        fs::create_directories(dataDir());
    }
    Outcome run(const std::vector<std::string>& args) {
        std::string command = quoted(executable);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        const std::string out = tmp / "stdout.txt";
        const std::string err = tmp / "stderr.txt";
        // std::system returns just a status, so both output streams go to files that are read
        // afterwards. With /dev/null as its input the program cannot wait for a terminal.
        command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }
    /// The "game" object of a --report run of level 0 with an idle ship (nobody steers it).
    rapidjson::Document idleLevel(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--headless", "--level", "0",          "--seed",  "1",
                                      "--seconds",  "140",     "--data-dir", dataDir(), "--report"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome outcome = run(args);
        // EXPECT is used because ASSERT needs a function that returns void. After a failure the
        // document may not be an object, so callers check that before they index it.
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        rapidjson::Document doc;
        doc.Parse(outcome.out.c_str());
        EXPECT_FALSE(doc.HasParseError()) << outcome.out;
        return doc;
    }
    std::string dataDir() const { return tmp / "data"; }

    testfiles::TempFolder tmp;
};

TEST_F(DesignerOptionsTest, InvulnerableShipSurvivesALevelThatKillsAnIdleOneAndTheRunSavesNothing) {
    // The boot writes its settings on a first launch; after that the folder must stay as it is.
    ASSERT_EQ(run({"--headless", "--seconds", "1", "--data-dir", dataDir()}).status, 0);
    // The captured output lies beside the data folder, not in it, so run itself does not alter the
    // snapshot.
    const auto before = snapshot(dataDir());

    const rapidjson::Document shielded = idleLevel({"--invulnerable"});
    ASSERT_TRUE(shielded.IsObject() && shielded["game"].IsObject());
    const auto& game = shielded["game"];
    // A full set of ships; the plain run below must end with fewer.
    EXPECT_EQ(game["lives"].GetInt(), 3);
    EXPECT_EQ(game["distance"].GetInt(), 100);
    ASSERT_TRUE(game.HasMember("invulnerable"));
    EXPECT_TRUE(game["invulnerable"].GetBool());
    EXPECT_FALSE(game["progress_saved"].GetBool());
    EXPECT_EQ(game["achievements"].Size(), 0u);
    // Has to be compared before the plain run, which writes to the same folder.
    EXPECT_EQ(snapshot(dataDir()), before);

    // The same run without the option loses its ships, saves, and carries no mark.
    const rapidjson::Document plain = idleLevel({});
    ASSERT_TRUE(plain.IsObject() && plain["game"].IsObject());
    EXPECT_LT(plain["game"]["lives"].GetInt(), 3);
    EXPECT_FALSE(plain["game"].HasMember("invulnerable"));
    EXPECT_NE(snapshot(dataDir()), before);
}

TEST_F(DesignerOptionsTest, BadDesignerValuesExitWithStatusTwoAndOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--speed", "0"},          {"--headless", "--speed", "0.05"},
        {"--headless", "--speed", "16.5"},       {"--headless", "--speed", "fast"},
        {"--headless", "--speed", "-2"},         {"--headless", "--speed"},
        {"--headless", "--from-action", "-1"},   {"--headless", "--from-action", "x"},
        {"--headless", "--from-action", "9999"}, {"--headless", "--level", "1", "--from-action", "100000"},
        {"--headless", "--invulnerable=yes"},
    };
    for (const auto& args : cases) {
        std::string name;
        for (const std::string& arg : args) {
            name += arg + " ";
        }
        SCOPED_TRACE(name);
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        // Must stop an empty text here: find would give npos, and size() - 1 would wrap round to
        // the same value, so the next check would pass.
        ASSERT_FALSE(outcome.err.empty());
        // The first line break is also the last character, which means exactly one line.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        // rfind with position 0 can match at the very start alone, so this tests for a prefix.
        EXPECT_EQ(outcome.err.rfind("pyrelith: ", 0), 0u) << outcome.err;
    }
}

TEST_F(DesignerOptionsTest, SpeedLeavesAHeadlessRunAtOneStepPerFrame) {
    const Outcome outcome =
        run({"--headless", "--speed", "16", "--frames", "120", "--report", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    rapidjson::Document doc;
    doc.Parse(outcome.out.c_str());
    ASSERT_FALSE(doc.HasParseError()) << outcome.out;
    EXPECT_EQ(doc["frames"].GetUint64(), 120u);
    // 120 steps at 60 a second are 2.0 s, the same as without --speed 16.
    EXPECT_DOUBLE_EQ(doc["seconds"].GetDouble(), 2.0);
}

TEST_F(DesignerOptionsTest, FromActionStartsTheLevelFurtherOn) {
    // Level 0 played from action 40 reaches its end sooner than from the start.
    auto endTime = [this](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--headless", "--autopilot", "--level",        "0",          "--seed",
                                      "2",          "--report",    "--invulnerable", "--data-dir", dataDir()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        rapidjson::Document doc;
        doc.Parse(outcome.out.c_str());
        // The 0.0 of an unreadable report fails the checks below, whichever of the two runs it
        // came from.
        return doc.HasParseError() ? 0.0 : doc["seconds"].GetDouble();
    };
    const double whole = endTime({});
    const double part = endTime({"--from-action", "40"});
    // More than 10 s also shows that the run was not cut off at the ten seconds a headless run
    // without a bound may get.
    EXPECT_GT(part, 10.0);
    EXPECT_LT(part, whole - 30.0);
}

} // namespace

// --record, --replay and --replay-info: the options, and whole runs of the built executable.

#include "src/app/CommandLine.h"
#include "src/app/Replay.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

TEST(ReplayCommandLineTest, ReplayOptionsAndWhatTheyCannotGoWith) {
    // One argument list and a fragment of the error it must give. The fragment is matched with
    // find, so the rest of the message may change freely.
    struct Case {
        std::vector<std::string> args;
        const char* error; ///< nullptr: accepted
    };
    const Case cases[] = {
        {{"--record", "run.replay", "--level", "2"}, nullptr},
        {{"--replay", "run.replay", "--headless"}, nullptr},
        {{"--replay-info=run.replay"}, nullptr},
        {{"--record"}, "--record needs a file name"},
        {{"--record", "a", "--replay", "b"}, "give one of them"},
        {{"--replay", "a", "--seed", "3"}, "decides the seed, level and ship"},
        {{"--replay", "a", "--ship", "Tank"}, "decides the seed, level and ship"},
        {{"--replay", "a", "--data-dir", "d"}, "temporary data folder"},
        {{"--replay", "a", "--autopilot"}, "drop --autopilot"},
        {{"--record", "a", "--invulnerable"}, "drop --invulnerable and --from-action"},
        {{"--replay", "a", "--from-action", "3"}, "drop --invulnerable and --from-action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        CommandLine::Options options;
        std::string error;
        const bool ok = CommandLine::parse(c.args, options, error);
        EXPECT_EQ(ok, c.error == nullptr) << error;
        // With a null error, find would get a null pointer, so the text is compared just for the
        // refused cases.
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    CommandLine::Options options;
    std::string error;
    // These two options are accepted together, unlike --record with --replay, and neither may
    // overwrite the other's file name.
    ASSERT_TRUE(CommandLine::parse({"--record", "r", "--replay-info", "i"}, options, error)) << error;
    EXPECT_EQ(options.record, "r");
    EXPECT_EQ(options.replayInfo, "i");
    EXPECT_NE(CommandLine::usage().find("--replay-info FILE"), std::string::npos);
}

// What one finished run left behind. The status stays at -1 unless an exit code could be read, so
// comparing with an expected 0, 1 or 2 fails by itself.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that can't be opened gives an empty string and no error of its own, so a missing file
// shows up in the comparison that follows.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes one shell word of any text. Within single quotes the shell expands nothing, so spaces,
// dollar signs and backslashes pass through unchanged.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        // A single quote can't stand inside single quotes: the word is closed, an escaped quote
        // added and the word opened again. So it's becomes 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

const std::string executable = std::string(PYRELITH_BINARY_DIR) + "/src/pyrelith";

class ReplayRunTest : public ::testing::Test {
protected:
    // Runs the executable through the shell and waits for it. Both output files have fixed names
    // in tmp and are overwritten by the next call, which is why their text is copied into the
    // Outcome before returning. Standard input is /dev/null, so a run can't wait on the terminal.
    Outcome run(const std::vector<std::string>& args) {
        std::string command = quoted(executable);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        const std::string out = tmp / "stdout.txt";
        const std::string err = tmp / "stderr.txt";
        command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be taken out
        // with the wait macros.
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }

    // The whole report in a canonical form: a replay must match its recording field for field.
    static std::string canonical(const std::string& json) {
        // Parsing and writing again drops differences in white space. The members keep their
        // order, so two reports that list them differently still compare as unequal.
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        // ASSERT macros need a function that returns void, so a parse error is noted here and the
        // function goes on.
        EXPECT_FALSE(doc.HasParseError()) << json;
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return buffer.GetString();
    }

    // GoogleTest builds a new fixture object per test, so the tests don't share this folder
    // object. Recordings, data folders and captured output go under it.
    testfiles::TempFolder tmp;
};

TEST_F(ReplayRunTest, ARecordedRunPlaysBackToTheSameReport) {
    const std::string file = tmp / "run.replay";
    const std::string data = tmp / "data";
    std::filesystem::create_directories(data);
    // The recording gets its own data folder. The replay below gets none, because --data-dir is
    // refused together with --replay.
    const Outcome recorded = run({"--headless", "--record", file, "--seed", "77", "--level", "1", "--ship",
                                  "Tank", "--frames", "900", "--report", "--data-dir", data});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_TRUE(std::filesystem::exists(file));

    const Outcome info = run({"--replay-info", file});
    EXPECT_EQ(info.status, 0) << info.err;
    // The newline is part of the match: without it "level 1" would also be found in "level 12".
    for (const char* line : {"seed 77\n", "level 1\n", "ship Tank\n", "swipe 0\n"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
    }
    // rfind with position 0 can match at the very start alone, so this tests for a prefix without
    // searching the whole text.
    EXPECT_EQ(info.out.rfind("replay " + file + "\n", 0), 0u) << info.out;

    // Seed, level, ship and frame count are left out here: they have to come from the file for the
    // two reports to agree.
    const Outcome replayed = run({"--headless", "--replay", file, "--report"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(canonical(replayed.out), canonical(recorded.out));

    // A relative path is taken from the working folder.
    const std::string command = "cd " + quoted(tmp.path()) + " && " + quoted(executable) +
                                " --headless --replay run.replay --report >relative.txt 2>relative.err </dev/null";
    // This run can't go through run(), which doesn't change the working folder. The cd happens in
    // the child shell, so the test process stays where it is.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(tmp / "relative.err");
    EXPECT_EQ(canonical(slurp(tmp / "relative.txt")), canonical(recorded.out));
}

TEST_F(ReplayRunTest, AnAutopilotGameReplaysFromItsInputAlone) {
    const std::string file = tmp / "bot.replay";
    const std::string data = tmp / "data";
    std::filesystem::create_directories(data);
    // No --frames here: the game plays on until it is over, which the GameOverScene check at the
    // end confirms.
    const Outcome recorded = run({"--headless", "--autopilot", "--record", file, "--seed", "11", "--level",
                                  "0", "--report", "--data-dir", data});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const Outcome info = run({"--replay-info", file});
    ASSERT_EQ(info.status, 0) << info.err;
    // The steering done by the autopilot must be in the file as input. With an empty log the
    // replay would have nothing to steer by, as --autopilot can't be given along with --replay.
    EXPECT_EQ(info.out.find("inputs 0:"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("steering changes"), std::string::npos) << info.out;

    const Outcome replayed = run({"--headless", "--replay", file, "--report"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(canonical(replayed.out), canonical(recorded.out));
    EXPECT_NE(recorded.out.find("GameOverScene"), std::string::npos) << recorded.out;
}

TEST_F(ReplayRunTest, DamagedOrForeignReplaysAreRefusedWithTheReason) {
    const std::string cut = tmp / "cut.replay";
    Replay replay;
    std::string error;
    ASSERT_TRUE(replay.write(cut, error)) << error;
    // 30 bytes end inside the header, which is 52 bytes long.
    std::filesystem::resize_file(cut, 30);
    const std::string foreign = tmp / "foreign.replay";
    replay.assetFingerprint = 1;
    ASSERT_TRUE(replay.write(foreign, error)) << error;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // A header's step count bounds the run: 2^62 never ended headless, 2^64 - 1 wrapped the limit.
    const std::string endless = tmp / "endless.replay";
    // Takes the foreign fingerprint out again, so that the step count is what the next two files
    // are refused for.
    replay.assetFingerprint = 0;
    replay.steps = 1ull << 62;
    ASSERT_TRUE(replay.write(endless, error)) << error;
    const std::string wrapping = tmp / "wrapping.replay";
    replay.steps = ~0ull;
    ASSERT_TRUE(replay.write(wrapping, error)) << error;
    const std::string huge = tmp / "huge.replay";
    // Starts with the right magic and is then grown to one byte over the limit, so the size is the
    // reason for refusal and not the first bytes.
    testfiles::writeFile(huge, std::string(Replay::magic, sizeof Replay::magic));
    std::filesystem::resize_file(huge, Replay::maxFileSize + 1);
    const std::string fifo = tmp / "fifo";
    // Opening a FIFO for writing blocks until a reader comes, so the path's type has to be checked
    // before the open or this case would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = tmp / "folder";
    std::filesystem::create_directories(folder);
    // The target is never created, so this link dangles. Opening it for writing in the usual way
    // would follow it and create the target.
    std::filesystem::create_symlink(tmp / "elsewhere", tmp / "link");

    // The exit status tells two failures of --replay-info apart: 1 when the file was read but its
    // content is bad, 2 when it couldn't be read at all or is too large. With --record and
    // --replay each refusal here gives 2. /dev/zero has no end, so reading it whole would never
    // finish.
    const Case cases[] = {
        {{"--replay-info", cut}, 1, cut + ": truncated"},
        {{"--replay-info", endless}, 1, "longer than any game"},
        {{"--headless", "--replay", wrapping}, 2, "longer than any game"},
        {{"--replay-info", folder}, 2, "cannot be read"},
        {{"--headless", "--replay", folder}, 2, "cannot be read"},
        {{"--replay-info", "/dev/zero"}, 2, "cannot be read"},
        {{"--replay-info", huge}, 2, "larger than"},
        {{"--headless", "--record", fifo}, 2, "is not a regular file"},
        {{"--headless", "--record", folder}, 2, "is not a regular file"},
        {{"--headless", "--record", tmp / "link"}, 2, "is not a regular file"},
        {{"--headless", "--replay", cut}, 2, cut + ": truncated"},
        {{"--headless", "--replay", foreign}, 2, "was recorded on level file 0000000000000001"},
        {{"--headless", "--replay", tmp / "missing.replay"}, 2, "cannot open"},
        {{"--headless", "--record", tmp / "no/such/run.replay"}, 2, "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("pyrelith: ", 0), 0u) << outcome.err;
        // The first newline must be the last character, which makes the message exactly one line.
        // An empty text would pass this comparison, as size() - 1 wraps round to npos, but the
        // prefix check above catches that.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    // What was at a refused recording path is as it was.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link"));
}

// The replay's data folder is a fresh one: a folder of the name it once used (with the pid) is
// neither used nor removed. `exec` gives pyrelith the shell's pid.
TEST_F(ReplayRunTest, TheTemporaryDataFolderIsAFreshOne) {
    const std::string file = tmp / "run.replay";
    const std::string data = tmp / "data";
    std::filesystem::create_directories(data);
    ASSERT_EQ(run({"--headless", "--record", file, "--level", "0", "--frames", "300", "--data-dir", data}).status,
              0);
    // The steps are chained with && so that a failed mkdir or echo gives a nonzero status and
    // pyrelith isn't started.
    const std::string command = "export TMPDIR=" + quoted(tmp.path()) +
                                "; mkdir \"$TMPDIR/pyrelith-replay-$$\" && echo mine > \"$TMPDIR/pyrelith-replay-$$/keep\"" +
                                " && exec " + quoted(executable) + " --headless --replay " + quoted(file) +
                                " >/dev/null 2>&1 </dev/null";
    // Quoting the whole command once more keeps the outer shell from expanding $$. The inner sh
    // expands it, and that is the process exec replaces, so the folder name carries pyrelith's
    // pid.
    const int raw = std::system(("sh -c " + quoted(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    // Just the folder made by the shell may remain, with its file unchanged. A folder left behind
    // by the replay would raise the count to 2 and also fail the "keep" comparison, since slurp
    // gives an empty text for a missing file.
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pyrelith-replay-", 0) == 0) {
            EXPECT_EQ(slurp(entry.path() / "keep"), "mine\n") << name;
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1) << "the replay's own folder is removed at its end";
}

} // namespace

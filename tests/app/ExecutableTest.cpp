// Runs the built `pyrelith` executable the way a player or a script would.

#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/render/PngFile.h"
#include "src/app/AppDelegate.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace {

// The result of one run. A status of -1 means there was no normal exit. Exit codes lie in 0 to
// 255, so it cannot be mistaken for one.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Returns the whole file as bytes, so it serves for PNG data as well as text. A file that cannot
// be opened yields an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wraps an argument in single quotes, inside which the shell expands nothing. A quote in the
// argument has to close the string, add an escaped quote and open it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Built beside the tests by the same build (ALL).
const std::string executable = std::string(PYRELITH_BINARY_DIR) + "/src/pyrelith";

// GoogleTest builds a new fixture object for each test, so the tests do not share a temporary
// folder. Runs inside one test do share it, which is why some of them pass different data folders.
class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing executable gives
        // this one message instead of a row of failed runs.
        ASSERT_TRUE(std::filesystem::exists(executable)) << "build pyrelith first: " << executable;
    }

    /// `environment` is a prefix of VAR=value words for the shell.
    Outcome run(const std::vector<std::string>& args, const std::string& environment = "") {
        // The prefix goes in unquoted, because the shell must read its words as assignments for
        // this one command. It has to end with a space, or the last value would run into the path
        // of the executable.
        std::string command = environment + quoted(executable);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        const std::string out = tmp / "stdout.txt";
        const std::string err = tmp / "stderr.txt";
        // Both streams go to files that the next run overwrites, so their text is read into the
        // outcome before returning. Input comes from /dev/null, so the program cannot wait on a
        // terminal.
        command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2. If the shell could not be started, the raw
        // value of -1 fails WIFEXITED and stays -1.
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }
    std::string dataDir() const { return tmp / "data"; }

    testfiles::TempFolder tmp;
};

// The channels are int rather than uint8_t so that the differences taken in near can be negative.
struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(const std::vector<uint8_t>& rgba, int width, int x, int y, Rgb want,
                                int slack) {
    // Four bytes per pixel, rows from the top. In a picture 540 wide, pixel (1, 958) starts at
    // (958 * 540 + 1) * 4 = 2069284. The index is not checked against the size, so callers confirm
    // that the picture was read before they ask for a pixel.
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    const Rgb got{rgba[at], rgba[at + 1], rgba[at + 2]};
    // The slack holds for each channel on its own and includes its bound: with a slack of 3, a
    // green of 252 matches 255 and 251 does not.
    if (std::abs(got.r - want.r) <= slack && std::abs(got.g - want.g) <= slack &&
        std::abs(got.b - want.b) <= slack) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
           << ", expected about " << want.r << "," << want.g << "," << want.b;
}

TEST_F(ExecutableTest, BadValuesExitWithStatusTwoAndOneLine) {
    const std::string empty = tmp / "no-levels";
    std::filesystem::create_directories(empty);
    // In each case the second word is the option under test. They cover an unknown option, values
    // outside the allowed set or range, folders without usable assets, a word and a negative where
    // a count belongs, and an option that lacks its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--warp"},
        {"--headless", "--ship", "Zeppelin"},
        {"--headless", "--level", "99"},
        {"--headless", "--level", "-1"},
        {"--headless", "--assets", tmp / "missing"},
        {"--headless", "--assets", empty, "--level", "0"},
        {"--headless", "--frames", "many"},
        {"--headless", "--seconds"},
        {"--headless", "--seed", "-3"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = run(args);
        SCOPED_TRACE(args[1] + " " + (args.size() > 2 ? args[2] : ""));
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        // This has to be fatal: on an empty string size() - 1 wraps round to npos, which is also
        // what find returns, and the one-line check below would pass.
        ASSERT_FALSE(outcome.err.empty());
        // The first newline being the last character proves two things at once: there is exactly
        // one line, and it is ended.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        // rfind with position 0 can match at the start only, so this tests for a prefix.
        EXPECT_EQ(outcome.err.rfind("pyrelith: ", 0), 0u) << outcome.err;
    }
}

// The pictures replace what is at their paths: only a regular file (or nothing) may be there. As
// root, `--screenshot /dev/full` once turned the device node into a PNG.
TEST_F(ExecutableTest, OutputPathsHeldByAnythingButARegularFileAreRefusedBeforeTheRun) {
    namespace fs = std::filesystem;
    const std::string fifo = tmp / "fifo.png";
    // Opening a FIFO for writing blocks until somebody reads from it. A run that got as far as
    // opening this path would hang instead of failing, so the refusal has to come from looking at
    // the path first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The target of the link below. Its text is compared after the runs, which shows whether one
    // of them wrote through the link.
    testfiles::writeFile(tmp / "mine.png", "the player's own picture");
    fs::create_symlink(tmp / "mine.png", tmp / "link.png");
    // A node with /dev/full's numbers in the test's own folder; only root may make one.
    const std::string device = tmp / "full";
    // Without the privilege mknod fails, and the device case and its check afterwards are left out
    // instead of failing the test.
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    const std::string shots = tmp / "shots";
    fs::create_directories(shots);
    // A series names its pictures by step number, padded to six digits. This FIFO sits where step
    // 60 would be written.
    ASSERT_EQ(::mkfifo((shots + "/frame_000060.png").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // With 120 frames, a picture every 60 steps falls on 60 and 120, and one every 20 steps on 20,
    // 40, 60 and so on. Both series meet the FIFO, the second one not at its first picture, so the
    // names of the whole series must be checked ahead.
    std::vector<Case> cases = {
        {{"--screenshot", fifo}, "--screenshot " + fifo + " is not a regular file"},
        {{"--screenshot", tmp / "link.png"}, "is not a regular file"},
        {{"--screenshot", tmp / "no/such/shot.png"}, "not found"},
        {{"--animation", fifo, "--level", "0"}, "--animation " + fifo + " is not a regular file"},
        {{"--animation", tmp / "link.png", "--level", "0"}, "is not a regular file"},
        {{"--screenshots", shots, "--every", "60"}, shots + "/frame_000060.png is not a regular file"},
        {{"--screenshots", shots, "--every", "20"}, "frame_000060.png is not a regular file"},
    };
    if (haveDevice) {
        cases.push_back({{"--screenshot", device}, "is not a regular file"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "120", "--data-dir", dataDir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome outcome = run(args);
        // Status 2 is the same answer a bad value gets: the run is turned down before it starts.
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("pyrelith: ", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    // The refusals must also leave things as they were: the FIFO is not replaced by a picture, and
    // the link is still a link with its target's text unchanged.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(tmp / "link.png"));
    EXPECT_EQ(slurp(tmp / "mine.png"), "the player's own picture");
    if (haveDevice) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_fifo(shots + "/frame_000060.png"));
    // A name the run does not write may hold anything; a regular file of an earlier run is replaced.
    testfiles::writeFile(shots + "/frame_000030.png", "old");
    // Fifty frames with a picture every 30 steps write step 30 only. Step 60 is never reached, so
    // the FIFO with that name must not stop this run, although it stopped the ones above.
    const Outcome other = run({"--headless", "--frames", "50", "--screenshots", shots, "--every", "30",
                               "--screenshot", tmp / "mine.png", "--data-dir", dataDir()});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(slurp(shots + "/frame_000030.png"), "old");
    EXPECT_NE(slurp(tmp / "mine.png"), "the player's own picture");
}

// Two games on one data folder would each save over the other's progress.
TEST_F(ExecutableTest, ASecondGameOnTheSameDataFolderIsRefused) {
    // No run has created the data folder yet, so it is made here before it can be locked.
    std::filesystem::create_directories(dataDir());
    // This process holds the lock as a running game would, under the app's name.
    engine::FileUtils::getInstance()->setAppName(AppDelegate::dataFolderName);
    // Nothing in this test releases the lock, so it is still held while the child process tries to
    // take it.
    ASSERT_EQ(engine::FileUtils::lockFolder(dataDir()), engine::FileUtils::LockStatus::Locked);
    const Outcome second = run({"--headless", "--frames", "10", "--data-dir", dataDir()});
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("is in use by another game"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << second.err;
    // The save file is what an ordinary run leaves in its data folder, so its absence shows that
    // the refused game did not write progress.
    EXPECT_FALSE(std::filesystem::exists(dataDir() + "/localisation.xls"));
    // Another folder is free.
    EXPECT_EQ(run({"--headless", "--frames", "10", "--data-dir", tmp / "other"}).status, 0);
}

// A save killed mid-write leaves a temporary file; the next game removes it.
TEST_F(ExecutableTest, StaleTemporaryFilesAreRemovedAtStart) {
    // The two names differ on purpose. This one has a leading dot and carries the name of the save
    // file; the other has neither and stands for a file of the player's, which the cleaning must
    // leave alone.
    const std::string stale = dataDir() + "/.localisation.xls.tmp.999999999.3";
    const std::string other = dataDir() + "/notes.tmp.1.2";
    testfiles::writeFile(stale, "torn");
    testfiles::writeFile(other, "mine");
    ASSERT_EQ(run({"--headless", "--frames", "10", "--data-dir", dataDir()}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// Help that was asked for is a result, so it goes to standard output with status 0, whereas the
// line about a bad option goes to standard error with status 2.
TEST_F(ExecutableTest, HelpPrintsTheUsage) {
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("usage: pyrelith"), std::string::npos);
    EXPECT_NE(outcome.out.find("--screenshots DIR"), std::string::npos);
}

TEST_F(ExecutableTest, HeadlessScreenshotShowsTheBootGradientAndLogo) {
    const std::string png = tmp / "boot.png";
    // At 60 steps a second, 1.5 s make 90 frames. That ends inside the 2 s boot, so the report has
    // a single scene and its game is null.
    const Outcome outcome = run({"--headless", "--seconds", "1.5", "--screenshot", png, "--report",
                                 "--data-dir", dataDir(), "--seed", "7"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    rapidjson::Document report;
    // The whole of standard output is parsed as one document, so a stray line printed there by the
    // program would fail the test.
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    // Fatal, because the lines below index into the array and RapidJSON asserts on an index out of
    // range.
    ASSERT_EQ(report["scenes"].Size(), 1u);
    EXPECT_STREQ(report["scenes"][0]["name"].GetString(), "BootLayer");
    EXPECT_DOUBLE_EQ(report["scenes"][0]["time"].GetDouble(), 0.0);
    EXPECT_EQ(report["frames"].GetUint64(), 90u);
    EXPECT_DOUBLE_EQ(report["seconds"].GetDouble(), 1.5);
    EXPECT_EQ(report["seed"].GetUint(), 7u);
    EXPECT_TRUE(report["game"].IsNull());
    EXPECT_TRUE(std::filesystem::exists(dataDir() + "/localisation.xls")) << "progress goes to --data-dir";

    int width = 0, height = 0;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(engine::PngFile::read(png, width, height, shot));
    // The size is settled before pixels are looked up, since the positions below assume a picture
    // of 540 by 960.
    ASSERT_EQ(width, 540);
    ASSERT_EQ(height, 960);
    // The gradient runs from yellow at the bottom-left to orange at the top-right.
    EXPECT_TRUE(near(shot, width, 1, height - 2, {255, 255, 47}, 3));
    EXPECT_TRUE(near(shot, width, width - 2, 1, {255, 150, 0}, 3));
    // A point between the corners, where the colour is a blend: red stays at 255 while green and
    // blue fall towards the top-right. The slack is wider than at the corners, where the end
    // colours are known.
    EXPECT_TRUE(near(shot, width, width / 2, 120, {255, 180, 12}, 12));

    // The logo's centre lands on the screen's centre; at the content scale of 5/6 the 360 pixels
    // of the image span 432 points, so it reaches to 54 points from either side.
    int logoWidth = 0, logoHeight = 0;
    std::vector<uint8_t> logo;
    ASSERT_TRUE(engine::PngFile::read(std::string(PYRELITH_ASSET_ROOT) + "/tobrin_logo.png", logoWidth,
                                      logoHeight, logo));
    // The same index that near computes, taken at the middle of the logo's own pixels.
    const size_t centre = (static_cast<size_t>(logoHeight / 2) * logoWidth + logoWidth / 2) * 4;
    // The image is drawn larger than its file, so its pixels are blended with their neighbours;
    // the slack allows for that.
    EXPECT_TRUE(
        near(shot, width, width / 2, height / 2, {logo[centre], logo[centre + 1], logo[centre + 2]}, 6));
    // With the edge at 54, x = 70 lies 16 pixels inside the logo and x = 40 lies 14 outside it.
    // The first must not look like the gradient and the second must, which pins the edge between
    // them.
    EXPECT_FALSE(near(shot, width, 70, height / 2, {255, 200, 24}, 40)) << "inside the logo's left edge";
    EXPECT_TRUE(near(shot, width, 40, height / 2, {255, 203, 24}, 12)) << "gradient left of the logo";
}

TEST_F(ExecutableTest, HeadlessRunWritesASeriesAndReportsTheSceneAfterTheBoot) {
    const std::string shots = tmp / "shots";
    const Outcome outcome = run({"--headless", "--seconds", "4", "--screenshots", shots, "--every", "60",
                                 "--report", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Four seconds are 240 steps, so a picture every 60 steps gives 60, 120, 180 and 240. The last
    // step counts, and a picture for step 300 would mean the run went past its bound.
    for (const char* name :
         {"frame_000060.png", "frame_000120.png", "frame_000180.png", "frame_000240.png"}) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(shots) / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(shots) / "frame_000300.png"));

    rapidjson::Document report;
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    ASSERT_EQ(report["scenes"].Size(), 2u);
    EXPECT_STREQ(report["scenes"][0]["name"].GetString(), "BootLayer");
    // 2 s of boot, then the 1 s fade.
    EXPECT_DOUBLE_EQ(report["scenes"][1]["time"].GetDouble(), 3.0);
    EXPECT_EQ(report["frames"].GetUint64(), 240u);

    // The boot is gone from the last picture.
    int width = 0, height = 0;
    std::vector<uint8_t> last;
    ASSERT_TRUE(engine::PngFile::read((std::filesystem::path(shots) / "frame_000240.png").string(), width,
                                      height, last));
    // Under EXPECT_FALSE a wide slack makes the check stricter: at least one channel has to be
    // more than 60 away from the boot's yellow.
    EXPECT_FALSE(near(last, width, 1, height - 2, {255, 255, 47}, 60));
}

TEST_F(ExecutableTest, AnAnimationOfAGameStartsWithTheGameAtHalfSize) {
    const std::string png = tmp / "play.png";
    const Outcome outcome = run({"--headless", "--level", "0", "--autopilot", "--seconds", "5", "--animation", png,
                                 "--every", "30", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string bytes = slurp(png);
    // The game shows from 2.5 s (step 150) on, after the boot's 2 s and the game's 0.5 s fade in: a
    // frame at steps 150, 180, 210, 240, 270 and 300.
    const std::size_t control = bytes.find("acTL");
    // acTL is the chunk that marks a PNG as animated. Its data follows the four letters directly
    // and begins with the number of frames.
    ASSERT_NE(control, std::string::npos);
    // The cast through uint8_t comes first because char may be signed: 0x80 would otherwise widen
    // to 0xFFFFFF80 and spoil the sum of the bytes.
    const auto byte = [&bytes](std::size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])); };
    // PNG stores its integers with the high byte first.
    EXPECT_EQ((byte(control + 4) << 24) | (byte(control + 5) << 16) | (byte(control + 6) << 8) | byte(control + 7),
              6u);
    // A viewer that shows only the first frame sees the game, not the boot.
    int width = 0, height = 0;
    std::vector<uint8_t> first;
    ASSERT_TRUE(engine::PngFile::read(png, width, height, first));
    // Half of the 540 by 960 that a screenshot has.
    EXPECT_EQ(width, 270);
    EXPECT_EQ(height, 480);
    EXPECT_FALSE(near(first, width, 1, height - 2, {255, 255, 47}, 60));

    // Sixty steps end at 1 s, still in the boot, so there is nothing to put into the animation.
    // The options themselves are valid, hence status 1 and not 2.
    const Outcome tooShort = run({"--headless", "--level", "0", "--frames", "60", "--animation", tmp / "none.png",
                                  "--every", "30", "--data-dir", tmp / "other"});
    EXPECT_EQ(tooShort.status, 1);
    EXPECT_NE(tooShort.err.find("no frame"), std::string::npos) << tooShort.err;
}

TEST_F(ExecutableTest, HeadlessRunWithoutABoundStopsAfterTenSeconds) {
    const Outcome outcome = run({"--headless", "--report", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    rapidjson::Document report;
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    // Ten seconds at 60 steps a second.
    EXPECT_EQ(report["frames"].GetUint64(), 600u);
}

TEST_F(ExecutableTest, LevelAndShipGoStraightFromTheBootIntoThatGame) {
    // The ship is given in lower case and reported as Boomerang, so the name is matched without
    // regard to case.
    const Outcome outcome = run({"--headless", "--level", "1", "--ship", "boomerang", "--seconds", "4",
                                 "--report", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    rapidjson::Document report;
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    ASSERT_EQ(report["scenes"].Size(), 2u);
    EXPECT_STREQ(report["scenes"][1]["name"].GetString(), "GameScene");
    // 2 s of boot, then the 0.5 s fade a game from ship selection has.
    EXPECT_DOUBLE_EQ(report["scenes"][1]["time"].GetDouble(), 2.5);
    ASSERT_TRUE(report["game"].IsObject());
    EXPECT_EQ(report["game"]["level"].GetInt(), 1);
    EXPECT_STREQ(report["game"]["ship"].GetString(), "Boomerang");
}

TEST_F(ExecutableTest, AutologinSignsInThroughTheLocalServiceBeforeLeaving) {
    // These singletons live as long as the test process and may still hold what an earlier test
    // set. The path is changed first, reload then drops the old values, and flush puts the new one
    // on disk before the child starts.
    engine::FileUtils::getInstance()->setWritablePath(dataDir());
    engine::Settings::getInstance()->reload();
    engine::Settings::getInstance()->setBoolForKey("autologin", true);
    ASSERT_TRUE(engine::Settings::getInstance()->flush());

    // Five seconds leave room for the change of scene expected at about 3.3 s.
    const Outcome outcome = run({"--headless", "--seconds", "5", "--report", "--data-dir", dataDir()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    rapidjson::Document report;
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    ASSERT_EQ(report["scenes"].Size(), 2u);
    // The badge at 2 s, the service's answer after its latency of 0.3 s, then the 1 s fade.
    EXPECT_NEAR(report["scenes"][1]["time"].GetDouble(), 3.3, 0.05);
    EXPECT_TRUE(std::filesystem::exists(dataDir() + "/game_services"))
        << "the local service keeps its account";
}

TEST_F(ExecutableTest, BootLeadsToThePrivacyNoticeUntilItWasAccepted) {
    const std::pair<bool, const char*> cases[] = {{false, "PrivacyScene"}, {true, "MenuLayer"}};
    for (const auto& [accepted, expected] : cases) {
        // Each case has its own folder, so the first one really starts without a stored answer.
        const std::string dir = tmp / (accepted ? "accepted" : "first-run");
        if (accepted) {
            engine::FileUtils::getInstance()->setWritablePath(dir);
            engine::Settings::getInstance()->reload();
            engine::Settings::getInstance()->setBoolForKey("privacy", true);
            ASSERT_TRUE(engine::Settings::getInstance()->flush());
        }
        // The second scene starts at 3 s, after the boot and its fade, so 3.5 s are enough to see
        // which one it is.
        const Outcome outcome = run({"--headless", "--seconds", "3.5", "--report", "--data-dir", dir});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        rapidjson::Document report;
        report.Parse(outcome.out.c_str());
        ASSERT_FALSE(report.HasParseError()) << outcome.out;
        ASSERT_EQ(report["scenes"].Size(), 2u);
        EXPECT_STREQ(report["scenes"][1]["name"].GetString(), expected);
    }
}

TEST_F(ExecutableTest, SameSeedSameRun) {
    std::vector<Outcome> runs;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 2; ++i) {
        const std::string png = tmp / ("same" + std::to_string(i) + ".png");
        // The runs get separate data folders, because progress saved by the first could otherwise
        // change the second.
        runs.push_back(
            run({"--headless", "--level", "0", "--ship", "ThreeWay", "--seconds", "20", "--seed", "5",
                 "--report", "--screenshot", png, "--data-dir", tmp / ("same" + std::to_string(i))}));
        ASSERT_EQ(runs.back().status, 0) << runs.back().err;
        int width = 0, height = 0;
        pictures.emplace_back();
        ASSERT_TRUE(engine::PngFile::read(png, width, height, pictures.back()));
    }
    // The reports are compared byte for byte, so a headless report must not contain a measured
    // time or the path of its data folder.
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the last frames differ";
}

TEST_F(ExecutableTest, WindowRunOnTheSdlBackendEndsAtItsBound) {
    // SDL's dummy drivers stand in for a display and a sound card.
    const std::string png = tmp / "window.png";
    // Without --headless the run goes through the window code. Thirty steps are half a second, so
    // the boot is still showing at the end.
    const Outcome outcome = run({"--frames", "30", "--screenshot", png, "--report", "--data-dir", dataDir()},
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    rapidjson::Document report;
    report.Parse(outcome.out.c_str());
    ASSERT_FALSE(report.HasParseError()) << outcome.out;
    EXPECT_EQ(report["frames"].GetUint64(), 30u);
    EXPECT_STREQ(report["scenes"][0]["name"].GetString(), "BootLayer");

    int width = 0, height = 0;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(engine::PngFile::read(png, width, height, shot));
    EXPECT_TRUE(near(shot, width, 1, height - 2, {255, 255, 47}, 3));
}

TEST_F(ExecutableTest, TheReportNamesTheWindowsDrawingPathFromTheMachineTheOptionOrTheSetting) {
    // A null setting means that no settings file is written. The reason is a part of the text to
    // look for in the report.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* setting;
        const char* reason;
    };
    // All five cases end up drawing in software, since the dummy driver offers nothing else, so
    // the reason is what tells them apart. In the fourth, the option auto must beat the stored
    // software, or the reason would read as asked for.
    const Case cases[] = {
        {"the machine decides", {}, nullptr, "dummy video driver"},
        {"--renderer software", {"--renderer", "software"}, nullptr, "asked for (software)"},
        {"the setting", {}, "software", "asked for (software)"},
        {"--renderer over the setting", {"--renderer", "auto"}, "software", "dummy video driver"},
        {"gpu where there is none", {"--renderer", "gpu"}, nullptr, "no accelerated renderer"},
    };
    for (const Case& c : cases) {
        // The folder is emptied so that the settings file of one case does not reach the next.
        std::filesystem::remove_all(dataDir());
        std::filesystem::create_directories(dataDir());
        if (c.setting) {
            // The stream is a temporary, so the file is closed at the end of this statement,
            // before the child reads it.
            std::ofstream(dataDir() + "/settings.json") << "{\"renderer\": \"" << c.setting << "\"}";
        }
        // Forty steps are two thirds of a second, well within the boot, where the picture does not
        // change.
        std::vector<std::string> args = {"--frames", "40", "--report", "--data-dir", dataDir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = run(args, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ");
        ASSERT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
        rapidjson::Document report;
        report.Parse(outcome.out.c_str());
        ASSERT_FALSE(report.HasParseError()) << outcome.out;
        ASSERT_TRUE(report.HasMember("window")) << c.what;
        const auto& window = report["window"];
        EXPECT_STREQ(window["renderer"].GetString(), "software") << c.what;
        EXPECT_NE(std::string(window["reason"].GetString()).find(c.reason), std::string::npos)
            << c.what << ": " << window["reason"].GetString();
        EXPECT_GT(window["start_ms"]["first_frame"].GetDouble(), 0.0) << c.what;
        // The boot logo holds still: after its first frame the window shows it without drawing it again.
        // How many times the loop came round depends on the machine's load (a slow round runs several
        // steps at once), so the skipped count is only known to be there; the drawn ones stay few.
        EXPECT_GE(window["frames_presented"].GetUint64(), 1u) << c.what;
        EXPECT_LE(window["frames_presented"].GetUint64(), 3u) << c.what;
        EXPECT_GE(window["frames_skipped"].GetUint64(), 1u) << c.what;
    }
}

TEST_F(ExecutableTest, WithoutASoundDeviceOneLineSaysTheGameRunsSilent) {
    // ALSA with a card no machine has prints its whole search; the player sees one line.
    const Outcome outcome = run({"--frames", "10", "--data-dir", dataDir()},
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=hw:57 ");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The full text is compared, so a single extra line from the sound library would fail the
    // test.
    EXPECT_EQ(outcome.err, "pyrelith: no sound device, the game runs silent\n");
}

} // namespace

// A child process saves the progress and the settings in a loop and is killed with SIGKILL at random
// moments; after every kill both files must load as written, holding the last confirmed save or the
// one in flight, never a torn file and never an older one.
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "src/data/Config.h"
#include "tests/support/FaultyFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using engine::FileUtils;
using testfiles::readFile;
using testfiles::TempFolder;

namespace {

constexpr const char* counterKey = "crash_counter";

/// One record per loop turn, written after both saves of that turn returned.
struct Turn {
    int32_t counter;
    int32_t progressSaved;
    int32_t settingsSaved;
};

void loadEverything(const std::string& folder) {
    FileUtils::getInstance()->setWritablePath(folder);
    engine::Settings::getInstance()->reload();
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();
}

// Runs in the forked child until it is killed.
[[noreturn]] void saveForever(const std::string& folder, int out, uint32_t seed, bool faults) {
    loadEverything(folder);
    Config* config = Config::getInstance();
    auto* settings = engine::Settings::getInstance();
    std::mt19937 random(seed);
    const testsupport::WriteStep steps[] = {testsupport::WriteStep::Write, testsupport::WriteStep::Sync,
                                          testsupport::WriteStep::Rename};
    // A failed progress save may leave the settings ahead: count on from whichever is further.
    const int32_t start = std::max(config->getBs(0), settings->getIntegerForKey(counterKey, 0));
    for (int32_t counter = start + 1;; ++counter) {
        config->updateBs(0, counter);
        config->updateBs(1, counter * 3);
        config->updateX(static_cast<int16_t>(counter - config->getSrats()));
        // Saving the progress writes the backup, then the file; a fault may hit either.
        if (faults && random() % 2 == 0) {
            testsupport::faultyFiles().failWrite(steps[random() % 3], static_cast<int>(random() % 2));
        }
        const bool progressSaved = config->saveFbs();
        testsupport::faultyFiles().failWrite(testsupport::WriteStep::None);
        settings->setIntegerForKey(counterKey, counter);
        if (faults && random() % 3 == 0) {
            testsupport::faultyFiles().failWrite(steps[random() % 3]);
        }
        const bool settingsSaved = settings->flush();
        testsupport::faultyFiles().failWrite(testsupport::WriteStep::None);
        const Turn turn{counter, progressSaved, settingsSaved};
        if (::write(out, &turn, sizeof turn) != static_cast<ssize_t>(sizeof turn)) {
            ::_exit(3);
        }
    }
}

// CI keeps its run short; PYRELITH_CRASH_KILLS=1000 makes the nightly-sized one.
int killCount() {
    const char* value = std::getenv("PYRELITH_CRASH_KILLS");
    const long n = value ? std::strtol(value, nullptr, 10) : 0;
    return n > 0 && n <= 1000000 ? static_cast<int>(n) : 200;
}

class ConfigCrashSafetyTest : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { testsupport::faultyFiles().failWrite(testsupport::WriteStep::None); }
    TempFolder tmp;
};

TEST_P(ConfigCrashSafetyTest, KilledWhileSavingKeepsTheLastGoodProgress) {
    const bool faults = GetParam();
    const uint32_t seed = 20261222u + (faults ? 1u : 0u);
    std::mt19937 random(seed);
    const std::string progressPath = tmp / Config::fileName;
    const std::string settingsPath = tmp / engine::Settings::fileName;

    int32_t progress = 0; // what the files hold before each round
    int32_t stored = 0;
    int totalTurns = 0;
    const int kills = killCount();
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(kill));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const uint32_t childSeed = static_cast<uint32_t>(random());
        const int turnsBeforeKill = static_cast<int>(random() % 4);
        const useconds_t delay = static_cast<useconds_t>(random() % 3000);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Injected failures are reported on stderr; hundreds of children of them would bury the log.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            saveForever(tmp.path(), pipeFds[1], childSeed, faults);
        }
        ::close(pipeFds[1]);

        int32_t lastTurn = std::max(progress, stored);
        int32_t confirmedProgress = progress;
        int32_t confirmedSettings = stored;
        int turns = 0;
        auto readTurn = [&] {
            Turn turn{};
            if (::read(pipeFds[0], &turn, sizeof turn) != static_cast<ssize_t>(sizeof turn)) {
                return false;
            }
            lastTurn = turn.counter;
            confirmedProgress = turn.progressSaved ? turn.counter : confirmedProgress;
            confirmedSettings = turn.settingsSaved ? turn.counter : confirmedSettings;
            ++turns;
            return true;
        };
        // Waiting for a few turns first makes the kills land among saves however slow the disk is.
        while (turns < turnsBeforeKill && readTurn()) {
        }
        ::usleep(delay);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself";
        while (readTurn()) {
        }
        totalTurns += turns;
        ::close(pipeFds[0]);

        // The file itself must verify: replacing it is atomic, so the backup is never needed here.
        if (std::filesystem::exists(progressPath)) {
            const std::string bytes = readFile(progressPath);
            ASSERT_TRUE(
                Config::isValidProgress(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        }
        loadEverything(tmp.path());
        Config* config = Config::getInstance();
        const int32_t loaded = config->getBs(0);
        EXPECT_GE(loaded, confirmedProgress);
        EXPECT_LE(loaded, lastTurn + 1);
        EXPECT_EQ(config->getBs(1), loaded * 3);
        EXPECT_EQ(config->getSrats(), static_cast<int16_t>(loaded));

        const int32_t setting = engine::Settings::getInstance()->getIntegerForKey(counterKey, 0);
        EXPECT_GE(setting, confirmedSettings);
        EXPECT_LE(setting, lastTurn + 1);

        EXPECT_FALSE(std::filesystem::exists(progressPath + Config::corruptSuffix));
        EXPECT_FALSE(std::filesystem::exists(settingsPath + ".corrupt"));
        if (HasFailure()) {
            return;
        }
        progress = loaded;
        stored = setting;
    }
    // The kills must have landed among real saves, not only before the first one.
    EXPECT_GT(progress, 0);
    EXPECT_GT(totalTurns, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, ConfigCrashSafetyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithFailingWrites" : "Plain"; });

} // namespace

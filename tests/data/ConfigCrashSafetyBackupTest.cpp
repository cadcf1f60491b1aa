// The progress backup: every save first copies the file it replaces (when that verifies) to
// "localisation.xls.bak", and loading falls back to it before falling back to the defaults.
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "src/data/Config.h"
#include "tests/support/FaultyFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using engine::FileUtils;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

// Gives each test a folder of its own and starts Config there, since Config, Settings and
// FileUtils are shared objects that would otherwise carry state from one test to the next. The
// folder is empty when the first load runs, so that load writes the default progress, and a test
// body begins with a main file and no backup.
class ConfigBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance()->setWritablePath(tmp.path());
        engine::Settings::getInstance()->reload();
        config = Config::getInstance();
        reload();
    }
    // The injected fault sits in a shared object, so a test that stops early would hand it to the
    // next one.
    void TearDown() override { testsupport::faultyFiles().failWrite(testsupport::WriteStep::None); }

    // Acts out a restart: reopen() drops the image in memory, so loadFbs() has to take the
    // progress from disk again.
    void reload() {
        config->reopen();
        config->loadFbs();
    }
    // Saves a progress whose level 0 best score is `score` and returns the file's bytes.
    std::string saveScore(int score) {
        config->updateBs(0, score);
        EXPECT_TRUE(config->saveFbs());
        return readFile(mainPath());
    }
    std::string mainPath() const { return tmp / Config::fileName; }
    std::string backupPath() const { return mainPath() + Config::backupSuffix; }
    std::string corruptPath() const { return mainPath() + Config::corruptSuffix; }

    TempFolder tmp;
    Config* config = nullptr;
};

TEST_F(ConfigBackupTest, EachSaveKeepsTheFileItReplaces) {
    const std::string defaults = readFile(mainPath());
    EXPECT_FALSE(std::filesystem::exists(backupPath())) << "the first start has nothing to back up";
    // The backup trails the file by one save: after 111 it holds the defaults, after 222 it holds
    // the file with 111.
    const std::string first = saveScore(111);
    EXPECT_EQ(readFile(backupPath()), defaults);
    saveScore(222);
    EXPECT_EQ(readFile(backupPath()), first);
    EXPECT_EQ(tmp.entries(),
              (std::vector<std::string>{Config::fileName, std::string(Config::fileName) + ".bak"}));
}

struct BadMain {
    const char* name;
    // Turns the good file's bytes into what is found on disk; nullptr removes the file.
    std::string (*damage)(const std::string&);
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the struct's raw bytes.
void PrintTo(const BadMain& b, std::ostream* os) {
    *os << b.name;
}

class BadMainFileTest : public ConfigBackupTest, public ::testing::WithParamInterface<BadMain> {};

TEST_P(BadMainFileTest, LoadingFallsBackToTheBackup) {
    // Two saves are needed, as the first one backs up only the defaults. With 222 in the file and
    // 111 in the backup, the score after loading tells its source: 222 would mean the bad file was
    // accepted, 0 that the defaults were used.
    const std::string older = saveScore(111);
    const std::string newer = saveScore(222);
    const auto damage = GetParam().damage;
    const std::string bad = damage ? damage(newer) : std::string();
    if (damage) {
        writeFile(mainPath(), bad);
    } else {
        std::filesystem::remove(mainPath());
    }

    reload();
    EXPECT_EQ(config->getBs(0), 111);
    EXPECT_EQ(readFile(mainPath()), older) << "the file is restored from the backup";
    if (damage) {
        EXPECT_EQ(readFile(corruptPath()), bad) << "the bad file is kept aside";
    }
    // The restored file now backs itself up on the next save; the bad bytes never become a backup.
    saveScore(333);
    EXPECT_EQ(readFile(backupPath()), older);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMainFileTest,
    ::testing::Values(
        BadMain{"torn_write", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        BadMain{"empty", [](const std::string&) { return std::string(); }},
        BadMain{"garbage", [](const std::string& good) { return std::string(good.size(), '\xAB'); }},
        BadMain{"zeroed_tail",
                [](const std::string& good) {
                    std::string v = good;
                    // The file keeps its length and its first half, so neither the size nor the
                    // start gives the damage away.
                    std::fill(v.begin() + static_cast<long>(v.size() / 2), v.end(), '\0');
                    return v;
                }},
        // A good file followed by padding verifies; past the size limit it is refused unread.
        BadMain{"padded_past_the_limit",
                [](const std::string& good) { return good + std::string(Config::maxFileSize, '\0'); }},
        BadMain{"missing", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// One combination of unreadable or missing files. The score expected in memory is 111 when the
// backup can still be read, and 0, the default, when it cannot.
struct ReadFault {
    const char* name;
    bool mainUnreadable; // else the main file is missing
    bool backupUnreadable;
    int expectedScore;
};

void PrintTo(const ReadFault& f, std::ostream* os) {
    *os << f.name;
}

class ReadFaultTest : public ConfigBackupTest, public ::testing::WithParamInterface<ReadFault> {
protected:
    void TearDown() override {
        testsupport::faultyFiles().failRead("");
        ConfigBackupTest::TearDown();
    }
};

// A file that cannot be read is not a damaged one: it may hold the latest progress, so it stays
// where it is, nothing is written over it or its backup, and the player is told once.
TEST_P(ReadFaultTest, AnUnreadableFileIsLeftAloneAndNothingIsSaved) {
    const ReadFault& fault = GetParam();
    saveScore(111);
    saveScore(222);
    if (!fault.mainUnreadable) {
        std::filesystem::remove(mainPath());
    }
    const std::string mainBefore = readFile(mainPath());
    const std::string backupBefore = readFile(backupPath());
    // The hook fails one path; the other unreadable file is a folder of that name.
    if (fault.mainUnreadable) {
        testsupport::faultyFiles().failRead(mainPath());
    }
    if (fault.backupUnreadable) {
        // A folder under the backup's name exists but cannot be read as a file, which sets this
        // case apart from a missing backup.
        std::filesystem::remove(backupPath());
        std::filesystem::create_directory(backupPath());
    }
    ::testing::internal::CaptureStderr();
    reload();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("progress cannot be saved this session"), std::string::npos) << err;
    // One line break means one message, even when both files are unreadable.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(config->getBs(0), fault.expectedScore);
    EXPECT_FALSE(config->canSave());

    config->updateBs(0, 999);
    EXPECT_FALSE(config->saveFbs());
    EXPECT_FALSE(config->createDefaultFbs());
    // A sign-out resets memory only: no copy kept aside over an earlier one, no file written.
    EXPECT_TRUE(config->resetForSignOut());
    // In the file_unreadable case a score of 111 was loaded, so 0 shows that memory really was
    // reset.
    EXPECT_EQ(config->getBs(0), 0);
    EXPECT_FALSE(std::filesystem::exists(mainPath() + Config::signedOutSuffix));
    testsupport::faultyFiles().failRead("");
    EXPECT_EQ(readFile(mainPath()), mainBefore);
    // Contents alone cannot show that a removed file stayed away, so existence is checked too:
    // present if it was merely unreadable, absent if it was removed.
    EXPECT_EQ(std::filesystem::exists(mainPath()), fault.mainUnreadable);
    if (!fault.backupUnreadable) {
        EXPECT_EQ(readFile(backupPath()), backupBefore);
    }
    EXPECT_FALSE(std::filesystem::exists(corruptPath()));
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFaultTest,
                         ::testing::Values(ReadFault{"file_unreadable", true, false, 111},
                                           ReadFault{"file_and_backup_unreadable", true, true, 0},
                                           ReadFault{"file_missing_backup_unreadable", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigBackupTest, EachDamagedFileKeptAsideGetsItsOwnName) {
    saveScore(111);
    saveScore(222);
    writeFile(mainPath(), std::string("first damage"));
    reload();
    // The first reload put the good file back from the backup, so this damages a fresh copy. The
    // backup itself is still intact, which is why 111 survives both rounds.
    writeFile(mainPath(), std::string("second damage"));
    reload();
    EXPECT_EQ(readFile(corruptPath()), "first damage");
    EXPECT_EQ(readFile(corruptPath() + ".2"), "second damage");
    EXPECT_EQ(config->getBs(0), 111);
}

TEST_F(ConfigBackupTest, BadBackupAndBadFileGiveTheDefaults) {
    saveScore(111);
    saveScore(222);
    writeFile(mainPath(), std::string("not a progress file"));
    // With an intact backup the load would give 111; spoiling both leaves the defaults as the last
    // resort.
    writeFile(backupPath(), std::string(64, '\x01'));
    reload();
    EXPECT_EQ(config->getBs(0), 0);
    EXPECT_FALSE(config->getLe(0));
    EXPECT_TRUE(config->getLe(1));
    EXPECT_EQ(readFile(corruptPath()), "not a progress file");
}

TEST_F(ConfigBackupTest, AFileSpoiledOnDiskIsNeverCopiedToTheBackup) {
    const std::string defaults = readFile(mainPath());
    // This save puts the defaults in the backup. The next one finds a main file that does not
    // verify, so it skips the copy and still writes 222.
    saveScore(111);
    writeFile(mainPath(), std::string("spoiled behind the game's back"));
    saveScore(222);
    EXPECT_EQ(readFile(backupPath()), defaults) << "the older good backup stays";
    reload();
    EXPECT_EQ(config->getBs(0), 222);
}

// Names the step that fails and which write of a save it hits. The skip count works because a save
// writes the backup first and the file second.
struct Fault {
    testsupport::WriteStep step;
    // 0: the backup copy fails; 1: the file's own write fails.
    int writesToSkip;
};

class SaveFaultTest : public ConfigBackupTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(SaveFaultTest, AFailedSaveLosesNoGoodProgress) {
    const std::string defaults = readFile(mainPath());
    const std::string first = saveScore(111);
    config->updateBs(0, 222);
    // Set only after the first save, so that the skip count starts at the save under test.
    testsupport::faultyFiles().failWrite(GetParam().step, GetParam().writesToSkip);
    ::testing::internal::CaptureStderr();
    const bool saved = config->saveFbs();
    ::testing::internal::GetCapturedStderr();
    const bool mainFailed = GetParam().writesToSkip == 1;

    EXPECT_EQ(saved, !mainFailed);
    // If the file's own write fails, the backup has already been replaced and holds the 111 file,
    // the same bytes as the main one. If the backup copy fails, the save goes on and succeeds, and
    // the backup stays at the defaults.
    EXPECT_EQ(readFile(backupPath()), mainFailed ? first : defaults);
    EXPECT_EQ(tmp.entries(),
              (std::vector<std::string>{Config::fileName, std::string(Config::fileName) + ".bak"}))
        << "no temporary file is left behind";
    EXPECT_EQ(config->getBs(0), 222) << "memory keeps the change for the next save";
    reload();
    EXPECT_EQ(config->getBs(0), mainFailed ? 111 : 222);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFaultTest,
    ::testing::Values(Fault{testsupport::WriteStep::Write, 0}, Fault{testsupport::WriteStep::Sync, 0},
                      Fault{testsupport::WriteStep::Rename, 0}, Fault{testsupport::WriteStep::Write, 1},
                      Fault{testsupport::WriteStep::Sync, 1}, Fault{testsupport::WriteStep::Rename, 1}));

TEST_F(ConfigBackupTest, AFullDiskLosesNoGoodProgress) {
    const std::string first = saveScore(111);
    config->updateBs(0, 222);
    {
        // Half the size of a good file is too little for a complete write. The limit ends with the
        // block, before the reload.
        testfiles::FileSizeLimit limit(static_cast<rlim_t>(first.size() / 2));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(config->saveFbs());
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(readFile(mainPath()), first);
    reload();
    EXPECT_EQ(config->getBs(0), 111);
}

} // namespace

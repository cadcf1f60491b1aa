/*
 * Checks how FileUtils finds, reads, replaces, sets aside and locks files, using real files in a
 * temporary folder. Names are resolved through the search paths and then the asset root; writes
 * are expected either to replace a regular file completely or to leave everything as it was.
 * Awkward conditions are made with real fifos, links, permissions and size limits, or injected
 * through faultyFiles, whose settings are cleared again after use. FileUtils is one shared
 * instance, so a test that depends on its settings puts them in place first.
 */
#include "engine/platform/FileUtils.h"
#include "engine/base/ErrorLog.h"
#include "tests/support/FaultyFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/sysmacros.h>
#include <unistd.h>

using engine::FileUtils;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

// Each test gets a fresh folder, and SetUp points the shared FileUtils at it again, clearing
// search paths left by the test before. The file outside.txt lies next to the asset root, where a
// name that climbs out would find it.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        files->setAssetRoot(tmp / "assets");
        files->setSearchPaths({});
        writeFile(tmp / "assets/a.txt", "root a");
        writeFile(tmp / "assets/c.txt", "root c");
        writeFile(tmp / "assets/hd/a.txt", "hd a");
        writeFile(tmp / "assets/sd/a.txt", "sd a");
        writeFile(tmp / "assets/sd/b.txt", "sd b");
        writeFile(tmp / "outside.txt", "secret");
    }

    TempFolder tmp;
    FileUtils* files = nullptr;
};

// a.txt exists in hd, sd and the root, b.txt only in sd, and c.txt only in the root, so the three
// lookups stop at the first path, the second path and the root.
TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderBeforeTheRoot) {
    files->setSearchPaths({"hd", "sd"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), tmp / "assets/hd/a.txt");
    EXPECT_EQ(files->fullPathForFilename("b.txt"), tmp / "assets/sd/b.txt");
    EXPECT_EQ(files->fullPathForFilename("c.txt"), tmp / "assets/c.txt");
    EXPECT_EQ(files->getStringFromFile("a.txt"), "hd a");

    // The same name must now give the root's file, so a result remembered from the earlier search
    // paths may not be used again.
    files->setSearchPaths({});
    EXPECT_EQ(files->getStringFromFile("a.txt"), "root a");
    EXPECT_FALSE(files->isFileExist("b.txt"));
    files->addSearchPath("sd");
    EXPECT_EQ(files->getStringFromFile("b.txt"), "sd b");
    // A folder is not a file.
    EXPECT_FALSE(files->isFileExist("hd"));
}

// A part that is exactly \"..\" is refused wherever the name would end up: hd/../a.txt would lead
// to an existing file inside the root. The name with a zero byte is given its length of 10, since
// a C string would end at a.txt, which exists too.
TEST_F(FileUtilsTest, NamesThatCouldEscapeAreRefused) {
    files->setSearchPaths({"hd"});
    const std::vector<std::string> names = {
        "../outside.txt", "hd/../a.txt", "..", "sd/../../outside.txt", std::string("a.txt\0.png", 10), "",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files->fullPathForFilename(name), "");
        EXPECT_FALSE(files->isFileExist(name));
        EXPECT_TRUE(files->getDataFromFile(name).empty());
    }
    // A search path that climbs out is dropped rather than searched.
    files->setSearchPaths({"../"});
    EXPECT_EQ(files->fullPathForFilename("outside.txt"), "");
    // Dots inside a name are ordinary characters.
    writeFile(tmp / "assets/..hidden", "dots");
    EXPECT_EQ(files->getStringFromFile("..hidden"), "dots");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreTakenAsTheyAre) {
    EXPECT_EQ(files->fullPathForFilename(tmp / "outside.txt"), tmp / "outside.txt");
    EXPECT_EQ(files->getStringFromFile(tmp / "outside.txt"), "secret");
    EXPECT_EQ(files->fullPathForFilename(tmp / "missing.txt"), "");
}

TEST_F(FileUtilsTest, ReadsBinaryFilesWhole) {
    // The length of 7 is passed because the first byte is zero and would otherwise end the string
    // at once. A reader that stops at a zero byte fails here.
    std::string bytes("\x00\x01\xff\x7f\x00zz", 7);
    writeFile(tmp / "assets/blob.bin", bytes);
    auto data = files->getDataFromFile("blob.bin");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(files->getStringFromFile("blob.bin"), bytes);
}

// Two different calls ask for the same missing file, yet its name may appear in the error output
// just once; the second search starts one past the first hit.
TEST_F(FileUtilsTest, MissingFileIsReportedOnceWithItsName) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "node gives wasm no stderr to capture; checked by the native suite";
#endif
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(files->getDataFromFile("sounds/nothing-here.wav").empty());
    EXPECT_EQ(files->getStringFromFile("sounds/nothing-here.wav"), "");
    std::string err = ::testing::internal::GetCapturedStderr();
    size_t first = err.find("sounds/nothing-here.wav");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("sounds/nothing-here.wav", first + 1), std::string::npos) << err;
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithSlash) {
    files->setWritablePath(tmp / "data/deeper");
    EXPECT_EQ(files->getWritablePath(), tmp / "data/deeper/");
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "data/deeper").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Writes over the same file three times, with shorter, longer and then no contents; a null pointer
// is accepted with size 0. The folder listing shows that no temporary file stays next to the
// target.
TEST_F(FileUtilsTest, AtomicWriteReplacesTheFileAndLeavesNothingBehind) {
    std::string target = tmp / "out/progress.bin";
    writeFile(target, "old contents");
    ASSERT_TRUE(files->writeStringToFile(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    std::string big(100000, 'x');
    ASSERT_TRUE(files->writeFileAtomically(target, big.data(), big.size()));
    EXPECT_EQ(readFile(target), big);
    ASSERT_TRUE(files->writeFileAtomically(target, nullptr, 0));
    EXPECT_EQ(readFile(target), "");
    EXPECT_EQ(tmp.entries("out"), std::vector<std::string>{"progress.bin"});
}

// The name does double duty: it labels the case and selects the branch in the test that brings the
// failure about, so the two must be spelled alike.
struct WriteFailure {
    const char* name;
    bool needsNonRoot;
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const WriteFailure& f, std::ostream* os) {
    *os << f.name;
}

class AtomicWriteFailureTest : public ::testing::TestWithParam<WriteFailure> {};

// Makes a write fail in one of four ways and expects the same each time: false is returned, the
// failure is reported, the old contents are intact and no temporary file is left.
TEST_P(AtomicWriteFailureTest, OldFileSurvives) {
    const WriteFailure& failure = GetParam();
    if (failure.needsNonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
#ifdef __EMSCRIPTEN__
    if (std::string(failure.name) == "file size limit") {
        GTEST_SKIP() << "wasm has no file size limit; checked by the native suite";
    }
#endif
    TempFolder tmp;
    std::string target = tmp / "save/file.bin";
    std::string old(64, 'o');
    writeFile(target, old);
    std::string fresh(4096, 'n');
    auto* files = FileUtils::getInstance();
    [[maybe_unused]] const int reportsBefore = engine::ErrorLog::reportedCount();
    ::testing::internal::CaptureStderr();
    bool ok = true;
    std::string name = failure.name;
    if (name == "file size limit") {
        // With 1024 bytes allowed and 4096 to write, the failure comes part way through the data,
        // not at the start.
        testfiles::FileSizeLimit limit(1024);
        ok = files->writeFileAtomically(target, fresh.data(), fresh.size());
    } else if (name == "read-only folder") {
        ::chmod((tmp / "save").c_str(), 0555);
        // The folder is made writable again right after the attempt, before the checks, so that it
        // can be cleaned up later.
        ok = files->writeFileAtomically(target, fresh.data(), fresh.size());
        ::chmod((tmp / "save").c_str(), 0755);
    } else if (name == "target is a folder") {
        // The folder is not empty, so a write that cleared its way by removing the folder would be
        // noticed.
        std::filesystem::create_directories(tmp / "save/sub/inner");
        ok = files->writeFileAtomically(tmp / "save/sub", fresh.data(), fresh.size());
        EXPECT_TRUE(std::filesystem::is_directory(tmp / "save/sub/inner"));
    } else if (name == "missing folder") {
        ok = files->writeFileAtomically(tmp / "nowhere/file.bin", fresh.data(), fresh.size());
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
#ifdef __EMSCRIPTEN__
    // node gives wasm no stderr to capture: the engine's own count of its reports says it.
    EXPECT_GT(engine::ErrorLog::reportedCount(), reportsBefore);
#else
    EXPECT_FALSE(err.empty());
#endif
    EXPECT_EQ(readFile(target), old);
    for (const auto& entry : tmp.entries("save")) {
        EXPECT_TRUE(entry == "file.bin" || entry == "sub") << "left behind: " << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, AtomicWriteFailureTest,
                         ::testing::Values(WriteFailure{"file size limit", false},
                                           WriteFailure{"target is a folder", false},
                                           WriteFailure{"missing folder", false},
                                           WriteFailure{"read-only folder", true}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so \"read-only folder\" becomes read_only_folder.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// Tries each kind of non-regular file twice: in place before the write, and appearing just before
// the finished temporary file is renamed onto the target. The second round shows that a check made
// only at the start is not enough.
TEST_F(FileUtilsTest, OnlyARegularFileIsEverReplaced) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "fifos and device nodes are the host's, not wasm's; checked by the native suite";
#endif
    namespace fs = std::filesystem;
    writeFile(tmp / "kept.txt", "the player's own file");
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"link to a regular file",
         [this](const std::string& p) { return ::symlink((tmp / "kept.txt").c_str(), p.c_str()) == 0; }},
        {"dangling link",
         [this](const std::string& p) { return ::symlink((tmp / "none").c_str(), p.c_str()) == 0; }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        // A node with /dev/null's numbers, made in the test's own folder (root only).
        {"character device",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
    };
    const std::string payload = "png bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool late : {false, true}) {
            SCOPED_TRACE(late ? "taken while the bytes were written" : "there before the write");
            const std::string target = tmp / (std::string("out-") + (late ? "late-" : "") + c.name);
            // Making a device node needs privileges, so that case alone may be passed over;
            // failing to make another kind fails the test.
            if (!late && !c.make(target)) {
                ASSERT_STREQ(c.name, "character device") << "only a device node needs root";
                continue;
            }
            // In the late round nothing exists at the target yet, and a free name counts as
            // replaceable.
            EXPECT_EQ(FileUtils::isReplaceable(target), late);
            bool made = !late;
            if (late) {
                testsupport::faultyFiles().beforeRename([&] { made = c.make(target); });
            }
            ::testing::internal::CaptureStderr();
            const bool written = files->writeFileAtomically(target, payload.data(), payload.size());
            const std::string err = ::testing::internal::GetCapturedStderr();
            testsupport::faultyFiles().beforeRename({});
            // In the late round made is set by the hook during the write. If the node could not be
            // made, the write met no obstacle and there is nothing to check.
            if (!made) {
                continue;
            }
            EXPECT_FALSE(written);
            const std::string said = "not replacing what is not a regular file: \"" + target + "\"";
            EXPECT_NE(err.find(said), std::string::npos) << err;
            // lstat looks at the link itself. stat would follow it to kept.txt and report a
            // regular file.
            struct stat st {};
            ASSERT_EQ(::lstat(target.c_str(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode));
        }
    }
    EXPECT_EQ(readFile(tmp / "kept.txt"), "the player's own file");
    for (const auto& entry : tmp.entries("")) {
        EXPECT_EQ(entry.find(".tmp."), std::string::npos) << "left behind: " << entry;
    }
    EXPECT_TRUE(FileUtils::isReplaceable(tmp / "kept.txt"));
    EXPECT_TRUE(FileUtils::isReplaceable(tmp / "new.txt"));
}

// The limit is 100 bytes, and the big file is 8 GiB in name only. The fifo has no writer and
// /dev/zero has no end, so a reader that did not look at the kind first could wait or read
// forever.
TEST_F(FileUtilsTest, ReadsCheckTheKindAndTheSizeBeforeReading) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "fifos, /dev/zero and sparse files are the host's, not wasm's; checked by the native suite";
#endif
    using Status = FileUtils::ReadStatus;
    writeFile(tmp / "exact.bin", std::string(100, 'x'));
    // Sparse: a file far past the limit takes no room on disk.
    writeFile(tmp / "big.bin", "");
    std::filesystem::resize_file(tmp / "big.bin", 1ull << 33);
    writeFile(tmp / "blocked.bin", "fine bytes");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string name;
        Status status;
    };
    const Case cases[] = {
        {tmp / "exact.bin", Status::Read},       {tmp / "missing.bin", Status::Missing},
        {tmp / "missing/x.bin", Status::Missing}, {tmp / "big.bin", Status::TooLarge},
        {tmp / "assets", Status::Unreadable},    {"/dev/zero", Status::Unreadable},
        {tmp / "fifo", Status::Unreadable},      {tmp / "blocked.bin", Status::Unreadable},
        {"a.txt", Status::Read},                 {"nothing.txt", Status::Missing},
    };
    testsupport::faultyFiles().failRead(tmp / "blocked.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with contents, so that a failed read has to empty the vector and cannot leave old
        // bytes to be taken for the file's.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(files->readFile(c.name, 100, out), c.status);
        EXPECT_EQ(out.empty(), c.status != Status::Read);
    }
    testsupport::faultyFiles().failRead("");
    std::vector<uint8_t> out;
    // The limit is inclusive: the file of 100 bytes is read with a limit of 100 and too large for
    // 99.
    EXPECT_EQ(files->readFile(tmp / "exact.bin", 99, out), Status::TooLarge);
    EXPECT_EQ(files->readFile(tmp / "blocked.bin", 100, out), Status::Read);
    EXPECT_TRUE(files->getDataFromFile("/dev/zero").empty());
}

// Each round moves store.json away, so the next can write it anew. The first copy has no number
// and the second gets 2; a file that does not exist gives an empty name.
TEST_F(FileUtilsTest, EachFileKeptAsideGetsANameOfItsOwn) {
    const std::string file = tmp / "store.json";
    for (const char* bytes : {"one", "two", "three"}) {
        writeFile(file, bytes);
        EXPECT_FALSE(FileUtils::keepAside(file).empty());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(readFile(file + ".corrupt"), "one");
    EXPECT_EQ(readFile(file + ".corrupt.2"), "two");
    EXPECT_EQ(readFile(file + ".corrupt.3"), "three");
    EXPECT_EQ(FileUtils::keepAside(tmp / "missing.json"), "");
}

// A file, a folder and a dangling link each hold a name, which leaves .kept.4. The link matters
// because a check that follows it would find nothing there and call the name free.
TEST_F(FileUtilsTest, AFreeAsideNameIsOneNothingHolds) {
    const std::string file = tmp / "store.json";
    EXPECT_EQ(FileUtils::freeAsideName(file, ".kept"), file + ".kept");
    writeFile(file + ".kept", "one");
    std::filesystem::create_directory(file + ".kept.2");
    std::filesystem::create_symlink(tmp / "nowhere", file + ".kept.3");
    EXPECT_EQ(FileUtils::freeAsideName(file, ".kept"), file + ".kept.4");
    EXPECT_EQ(readFile(file + ".kept"), "one");
}

TEST_F(FileUtilsTest, OnlyStaleTemporaryFilesOfOurOwnNamingAreRemoved) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "wasm has no fork; checked by the native suite";
#endif
    // A child that has exited leaves a pid no process holds.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    // Until it is waited for, an exited child still occupies its pid, so the pid is free only
    // after this call.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {".settings.json.tmp." + dead + ".0", ".a.tmp." + dead + ".17"};
    // Each differs from a removable name in one respect: a living process, no leading dot, a
    // letter before the pid, no number after it, one number too many, and an unrelated name. A
    // stale name has the form .name.tmp.pid.number.
    const std::vector<std::string> kept = {".settings.json.tmp." + alive + ".0", "settings.json.tmp." + dead + ".0",
                                           ".a.tmp.x" + dead + ".1", ".a.tmp." + dead, ".a.tmp." + dead + ".1.2",
                                           "localisation.xls"};
    std::filesystem::create_directories(tmp / "data");
    for (const auto& name : stale) {
        writeFile(tmp / ("data/" + name), "torn");
    }
    for (const auto& name : kept) {
        writeFile(tmp / ("data/" + name), "keep");
    }
    EXPECT_EQ(FileUtils::removeStaleTemporaryFiles(tmp / "data"), 2);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tmp.entries("data"), expected);
}

TEST_F(FileUtilsTest, AFolderIsLockedByOneHolderAtATime) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "wasm under node has no file locks; checked by the native suite";
#endif
    std::filesystem::create_directories(tmp / "data");
    EXPECT_EQ(FileUtils::lockFolder(tmp / "data"), FileUtils::LockStatus::Locked);
    // The lock belongs to an open file: a second one, even in this process, is refused.
    EXPECT_EQ(FileUtils::lockFolder(tmp / "data"), FileUtils::LockStatus::Busy);
    EXPECT_EQ(FileUtils::lockFolder(tmp / "missing/deeper"), FileUtils::LockStatus::Failed);
}

// A refused name leaves the earlier one in force, and the lock file is then called example.lock.
// The name belongs to the shared instance, so the old one is put back; the checks are EXPECTs,
// which let the test run on to that line.
TEST_F(FileUtilsTest, TheAppNamesItsLockFileAndOnlyAPlainFolderNameIsTaken) {
    FileUtils* files = FileUtils::getInstance();
    const std::string before = files->getAppName();
    files->setAppName("example");
    for (const std::string& refused : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(refused);
        files->setAppName(refused);
        EXPECT_EQ(files->getAppName(), "example");
    }
    std::filesystem::create_directories(tmp / "named");
    EXPECT_EQ(FileUtils::lockFolder(tmp / "named"), FileUtils::LockStatus::Locked);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(tmp / "named") / "example.lock"));
    files->setAppName(before);
}

} // namespace

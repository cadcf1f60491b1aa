/*
 * Exercises name lookup, reading and atomic writing against real files in a temporary folder. The
 * fixture builds a small asset tree in which a.txt exists in three places with different contents,
 * so the text read back tells which folder won. FileUtils is shared by the whole process and keeps
 * its root and search paths, so SetUp sets both again before each fixture test. A second,
 * parameterised suite makes writes fail in several ways and checks that the old contents survive,
 * the failure is reported and no stray file remains.
 */
#include "engine/platform/FileUtils.h"
#include "engine/base/ErrorLog.h"
#include "tests/engine/files/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using engine::FileUtils;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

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
        // Lies beside the assets folder, so reaching it through a relative name would mean that
        // the lookup had climbed out of the root.
        writeFile(tmp / "outside.txt", "secret");
    }

    TempFolder tmp;
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderBeforeTheRoot) {
    files->setSearchPaths({"hd", "sd"});
    // a.txt exists in all three folders and hd is listed first. b.txt is missing from hd and comes
    // from sd; c.txt is in neither and falls back to the root.
    EXPECT_EQ(files->fullPathForFilename("a.txt"), tmp / "assets/hd/a.txt");
    EXPECT_EQ(files->fullPathForFilename("b.txt"), tmp / "assets/sd/b.txt");
    EXPECT_EQ(files->fullPathForFilename("c.txt"), tmp / "assets/c.txt");
    EXPECT_EQ(files->getStringFromFile("a.txt"), "hd a");

    files->setSearchPaths({});
    EXPECT_EQ(files->getStringFromFile("a.txt"), "root a");
    // b.txt lives only under sd, so it vanishes with the search paths and returns once sd is
    // added.
    EXPECT_FALSE(files->isFileExist("b.txt"));
    files->addSearchPath("sd");
    EXPECT_EQ(files->getStringFromFile("b.txt"), "sd b");
    // A folder is not a file.
    EXPECT_FALSE(files->isFileExist("hd"));
}

TEST_F(FileUtilsTest, NamesThatCouldEscapeAreRefused) {
    files->setSearchPaths({"hd"});
    // A ".." component is refused even where the result stays inside the root, as in hd/../a.txt.
    // The length 10 keeps the bytes after the zero byte: a C file call would stop there and open
    // a.txt, which exists.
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
    // Had "../" been kept, this name would lead to the existing file beside the assets folder.
    EXPECT_EQ(files->fullPathForFilename("outside.txt"), "");
    // Dots inside a name are ordinary characters.
    writeFile(tmp / "assets/..hidden", "dots");
    EXPECT_EQ(files->getStringFromFile("..hidden"), "dots");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreTakenAsTheyAre) {
    EXPECT_EQ(files->fullPathForFilename(tmp / "outside.txt"), tmp / "outside.txt");
    EXPECT_EQ(files->getStringFromFile(tmp / "outside.txt"), "secret");
    // An absolute name must still exist; otherwise the answer is the same empty string as for a
    // failed lookup.
    EXPECT_EQ(files->fullPathForFilename(tmp / "missing.txt"), "");
}

TEST_F(FileUtilsTest, ReadsBinaryFilesWhole) {
    // The length 7 is needed because the data starts with a zero byte; without it the string would
    // be empty.
    std::string bytes("\x00\x01\xff\x7f\x00zz", 7);
    writeFile(tmp / "assets/blob.bin", bytes);
    auto data = files->getDataFromFile("blob.bin");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(files->getStringFromFile("blob.bin"), bytes);
}

TEST_F(FileUtilsTest, MissingFileIsReportedOnceWithItsName) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "node gives wasm no stderr to capture; checked by the native suite";
#endif
    ::testing::internal::CaptureStderr();
    // The same missing name is asked for twice through two functions, yet must be reported a
    // single time.
    EXPECT_TRUE(files->getDataFromFile("sounds/nothing-here.wav").empty());
    EXPECT_EQ(files->getStringFromFile("sounds/nothing-here.wav"), "");
    std::string err = ::testing::internal::GetCapturedStderr();
    size_t first = err.find("sounds/nothing-here.wav");
    ASSERT_NE(first, std::string::npos) << err;
    // Searching on from just past the first hit finds any second mention of the name.
    EXPECT_EQ(err.find("sounds/nothing-here.wav", first + 1), std::string::npos) << err;
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithSlash) {
    // Neither data nor deeper exists yet, so both levels have to be created. The path is given
    // without a final slash and comes back with one.
    files->setWritablePath(tmp / "data/deeper");
    EXPECT_EQ(files->getWritablePath(), tmp / "data/deeper/");
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "data/deeper").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesTheFileAndLeavesNothingBehind) {
    std::string target = tmp / "out/progress.bin";
    writeFile(target, "old contents");
    ASSERT_TRUE(files->writeStringToFile(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    std::string big(100000, 'x');
    ASSERT_TRUE(files->writeFileAtomically(target, big.data(), big.size()));
    EXPECT_EQ(readFile(target), big);
    // A null pointer is accepted with size 0 and leaves an empty file.
    ASSERT_TRUE(files->writeFileAtomically(target, nullptr, 0));
    EXPECT_EQ(readFile(target), "");
    // Listing the folder would reveal a temporary file left over from one of the three writes.
    EXPECT_EQ(tmp.entries("out"), std::vector<std::string>{"progress.bin"});
}

// name selects the branch in the test body and also forms the case name, so the texts here and
// there must match. needsNonRoot marks a case that relies on permission bits, which root is not
// bound by.
struct WriteFailure {
    const char* name;
    bool needsNonRoot;
};

// googletest finds this through argument-dependent lookup and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const WriteFailure& f, std::ostream* os) {
    *os << f.name;
}

class AtomicWriteFailureTest : public ::testing::TestWithParam<WriteFailure> {};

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
    // Read only in the Emscripten branch below, hence the attribute for other builds.
    [[maybe_unused]] const int reportsBefore = engine::ErrorLog::reportedCount();
    ::testing::internal::CaptureStderr();
    // Starts as true, so a name that matches no branch fails the check below instead of passing
    // without a write.
    bool ok = true;
    std::string name = failure.name;
    if (name == "file size limit") {
        // The limit of 1024 lies between the 64 old bytes and the 4096 new ones, so the data
        // cannot be written in full.
        testfiles::FileSizeLimit limit(1024);
        ok = files->writeFileAtomically(target, fresh.data(), fresh.size());
    } else if (name == "read-only folder") {
        ::chmod((tmp / "save").c_str(), 0555);
        // Mode 0555 forbids creating files in the folder, although file.bin itself stays writable.
        // The mode is restored right after the write, before any check, so the folder can be
        // emptied again.
        ok = files->writeFileAtomically(target, fresh.data(), fresh.size());
        ::chmod((tmp / "save").c_str(), 0755);
    } else if (name == "target is a folder") {
        std::filesystem::create_directories(tmp / "save/sub/inner");
        // sub is a folder with a child, so a file cannot take its place; inner must still be there
        // afterwards.
        ok = files->writeFileAtomically(tmp / "save/sub", fresh.data(), fresh.size());
        EXPECT_TRUE(std::filesystem::is_directory(tmp / "save/sub/inner"));
    } else if (name == "missing folder") {
        // A missing parent folder makes the write fail; it is not created on the way.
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
        // sub was made by the folder case itself; another name would be a leftover of the failed
        // write.
        EXPECT_TRUE(entry == "file.bin" || entry == "sub") << "left behind: " << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, AtomicWriteFailureTest,
                         ::testing::Values(WriteFailure{"file size limit", false},
                                           WriteFailure{"target is a folder", false},
                                           WriteFailure{"missing folder", false},
                                           WriteFailure{"read-only folder", true}),
                         [](const auto& info) {
                             // googletest does not accept spaces or dashes in case names, so
                             // "read-only folder" becomes read_only_folder.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace

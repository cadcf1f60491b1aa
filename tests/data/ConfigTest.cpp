/*
 * Checks how Config holds the progress: loadFbs() brings a FlatBuffers image into memory, the
 * update methods change that image, and saveFbs() writes its bytes to the file. reopen() drops the
 * image and so stands in for a restart. Images built by makeEmag(), well formed or deliberately
 * broken, go in both as a file and as cloud bytes. Further tests cover a first file that is
 * written later, and the sign-out reset, which has to set the progress aside before it puts the
 * defaults in place.
 */
#include "src/data/Config.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "schema/progress_generated.h"
#include "tests/support/FaultyFiles.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;
using zelnarok::fbs::Emag;

namespace {

// Stops after reopen(), so no image is loaded when a test begins and each test chooses how to
// load. A test can put its own file in the folder first.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(tmp.path());
        // Reloaded after the folder is set, so that settings made by an earlier test in its own
        // folder do not linger in the shared object.
        engine::Settings::getInstance()->reload();
        config = Config::getInstance();
        config->reopen();
    }
    std::string progressPath() const { return tmp / Config::fileName; }
    std::vector<uint8_t> bytes() const {
        return std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
    }

    TempFolder tmp;
    Config* config = nullptr;
};

// An Emag buffer with the given vector lengths; negative leaves the vector out.
std::vector<uint8_t> makeEmag(int shipLocks, int levelLocks, int bestScores, bool withReserved = false) {
    flatbuffers::FlatBufferBuilder b;
    // FlatBuffers leaves out a scalar that equals its default, and a field left out has no bytes
    // to change in place. Forcing defaults keeps such fields in the buffer.
    b.ForceDefaults(true);
    auto bytesOf = [&](int n) { return b.CreateVector(std::vector<uint8_t>(static_cast<size_t>(n), 40)); };
    auto intsOf = [&](int n) { return b.CreateVector(std::vector<int32_t>(static_cast<size_t>(n), 40)); };
    // The vectors are made before the table builder starts, because FlatBuffers does not allow one
    // object to be built inside another. A length of 0 gives an empty vector, which is a different
    // case from a missing one.
    auto ship = shipLocks >= 0 ? bytesOf(shipLocks) : 0;
    auto level = levelLocks >= 0 ? bytesOf(levelLocks) : 0;
    auto best = bestScores >= 0 ? intsOf(bestScores) : 0;
    auto reservedBytes = withReserved ? bytesOf(3) : 0;
    auto reservedA = withReserved ? intsOf(2) : 0;
    zelnarok::fbs::EmagBuilder e(b);
    // The balance is stored with an offset, so this reads back as 9 through getSrats().
    e.add_stars(Config::starsOffset + 9);
    e.add_stars_change(0);
    if (shipLocks >= 0)
        e.add_ship_locks(ship);
    if (levelLocks >= 0)
        e.add_level_locks(level);
    if (bestScores >= 0)
        e.add_best_scores(best);
    if (withReserved) {
        e.add_reserved_bytes(reservedBytes);
        e.add_reserved_ints_a(reservedA);
    }
    b.Finish(e.Finish());
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Passes for the state of a new player: no stars, no scores, level 0 open and the others locked.
// getLe() is true for a locked level.
void expectDefaultProgress(Config* config) {
    EXPECT_EQ(config->getSrats(), 0);
    EXPECT_FALSE(config->getLe(0));
    for (int level = 1; level < Config::entryCount; ++level) {
        EXPECT_TRUE(config->getLe(level)) << level;
    }
    for (int level = 0; level < Config::entryCount; ++level) {
        EXPECT_EQ(config->getBs(level), 0) << level;
    }
    EXPECT_EQ(config->getTotalScore(), 0);
}

TEST_F(ConfigTest, FirstStartCreatesTheDefaultProgressFile) {
    EXPECT_EQ(config->getFilePath(), progressPath());
    EXPECT_EQ(config->getEmag(), nullptr);
    EXPECT_TRUE(config->loadFbs());
    expectDefaultProgress(config);
    EXPECT_FALSE(config->unsavedToCloud);
    ASSERT_TRUE(std::filesystem::exists(progressPath()));
    auto file = readFile(progressPath());
    // The file is the image byte for byte, with nothing added around it.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());

    // A second start reads the same progress back.
    config->reopen();
    EXPECT_TRUE(config->loadFbs());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());
}

// A fresh install's file can wait: the progress is in memory at once, the file follows on
// writeFreshFile() with the same bytes, and a later start reads them back.
TEST_F(ConfigTest, AFreshProgressFileCanBeWrittenLater) {
    EXPECT_TRUE(config->loadFbs(Config::FreshFile::Later));
    expectDefaultProgress(config);
    EXPECT_TRUE(config->isFreshFileUnwritten());
    EXPECT_FALSE(std::filesystem::exists(progressPath()));
    EXPECT_TRUE(config->writeFreshFile());
    EXPECT_FALSE(config->isFreshFileUnwritten());
    auto file = readFile(progressPath());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());
    EXPECT_TRUE(config->writeFreshFile()) << "nothing waits any more";

    config->reopen();
    EXPECT_TRUE(config->loadFbs(Config::FreshFile::Later));
    EXPECT_FALSE(config->isFreshFileUnwritten()) << "a file that exists is read, never waits";
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());
}

// Only a missing file waits: a damaged one is kept aside and replaced at once, as before.
TEST_F(ConfigTest, ADamagedProgressIsReplacedAtOnceEvenWhenAFreshFileMayWait) {
    writeFile(progressPath(), "not a progress image");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(config->loadFbs(Config::FreshFile::Later));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(config->isFreshFileUnwritten());
    auto file = readFile(progressPath());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());
    EXPECT_EQ(readFile(progressPath() + Config::corruptSuffix), "not a progress image");
}

// A save before the fresh write writes the played progress, and the fresh write then adds
// nothing; a fresh write that fails says so and is tried again by the next save.
TEST_F(ConfigTest, AFreshFileIsWrittenByTheFirstSaveAndAFailedWriteIsReported) {
    config->loadFbs(Config::FreshFile::Later);
    config->updateBs(0, 1200);
    EXPECT_TRUE(config->saveFbs());
    EXPECT_FALSE(config->isFreshFileUnwritten());
    const std::vector<uint8_t> played = bytes();
    EXPECT_TRUE(config->writeFreshFile());
    EXPECT_EQ(readFile(progressPath()), std::string(played.begin(), played.end()));

    // The one save so far replaced no file and so made no backup. With the file gone, the next
    // load has nothing to restore and starts fresh again.
    std::filesystem::remove(progressPath());
    config->reopen();
    config->loadFbs(Config::FreshFile::Later);
    // The fault hits a single write: the saveFbs() further down succeeds without clearing it.
    testsupport::faultyFiles().failWrite(testsupport::WriteStep::Sync);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(config->writeFreshFile());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(progressPath()), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(progressPath()));
    EXPECT_TRUE(config->isFreshFileUnwritten());
    EXPECT_TRUE(config->saveFbs());
    EXPECT_FALSE(config->isFreshFileUnwritten());
    EXPECT_TRUE(std::filesystem::exists(progressPath()));
}

// Returns the path of an executable flatc, looking in /usr/bin and then through PATH from left to
// right, or an empty string if there is none.
std::string findFlatc() {
    if (::access("/usr/bin/flatc", X_OK) == 0) {
        return "/usr/bin/flatc";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // With PATH set to /a:/b the first turn tries /a/flatc and moves start to 3; the second finds
    // no colon, and substr() clips the huge length to give /b. An empty PATH still gets one turn,
    // which tries /flatc.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string candidate = dirs.substr(start, end - start) + "/flatc";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        // Leaving here matters: npos + 1 wraps to 0, and the search would start over without end.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// flatc decodes the default file with our schema, independently of our own accessors.
TEST_F(ConfigTest, DefaultFileDecodedByFlatcShowsEveryWrittenField) {
    std::string flatc = findFlatc();
    ASSERT_FALSE(flatc.empty()) << "flatc not found";
    config->createDefaultFbs();
    // flatc names its output after the input, so progress.bin becomes the progress.json that is
    // read below.
    std::string copy = tmp / "progress.bin";
    writeFile(copy, readFile(progressPath()));
    // --raw-binary accepts a buffer without a file identifier, and the lone -- separates the
    // schema from the binary file to decode.
    std::string cmd = flatc + " --json --strict-json --raw-binary -o " + tmp.path() +
                      " " PYRELITH_SOURCE_DIR "/schema/progress.fbs -- " + copy;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    rapidjson::Document doc;
    std::string json = readFile(tmp / "progress.json");
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc.IsObject()) << json;
    // Presence is checked before the values are read, since indexing a missing member is an error
    // in RapidJSON. flatc prints just the fields stored in the buffer unless told otherwise, so
    // this also shows that a change of 0 is written out.
    ASSERT_TRUE(doc.HasMember("stars") && doc.HasMember("stars_change")) << json;
    EXPECT_EQ(doc["stars"].GetInt(), Config::starsOffset);
    EXPECT_EQ(doc["stars_change"].GetInt(), 0);
    for (const char* name : {"ship_locks", "level_locks", "best_scores"}) {
        ASSERT_TRUE(doc.HasMember(name) && doc[name].IsArray()) << name << " missing in " << json;
        const auto& v = doc[name];
        ASSERT_EQ(v.Size(), 8u) << name;
        for (unsigned i = 0; i < 8; ++i) {
            // Elements are stored as value plus index plus entryOffset. Locks are 0 for the first
            // entry and 1 for the rest, so element 3 of level_locks is 1 + 3 + entryOffset, while
            // element 3 of best_scores is 0 + 3 + entryOffset.
            int flag = std::string(name) == "best_scores" ? 0 : (i == 0 ? 0 : 1);
            EXPECT_EQ(v[i].GetInt(), flag + static_cast<int>(i) + Config::entryOffset)
                << name << "[" << i << "]";
        }
    }
    for (const char* name : {"reserved_bytes", "reserved_ints_a", "reserved_ints_b"}) {
        EXPECT_FALSE(doc.HasMember(name)) << name;
    }
}

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

class BadProgressFileTest : public ConfigTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadProgressFileTest, IsReplacedByTheDefaultAndKeptAside) {
    const auto& bad = GetParam().bytes;
    writeFile(progressPath(), bad);
    EXPECT_TRUE(config->loadFbs());
    expectDefaultProgress(config);
    auto kept = readFile(progressPath() + Config::corruptSuffix);
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), bad);
    auto file = readFile(progressPath());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes());
    // The same bytes arriving as cloud data have to be refused too, not only when they are found
    // on disk.
    EXPECT_FALSE(config->setConfData(bad.data(), static_cast<int>(bad.size())));
}

// A FlatBuffer starts with the offset of its root table, low byte first. Setting the two low bytes
// to F0 FF makes it 65520, far beyond the end of this small buffer.
std::vector<uint8_t> rootOutside() {
    auto v = makeEmag(8, 8, 8);
    v[0] = 0xF0;
    v[1] = 0xFF;
    return v;
}

INSTANTIATE_TEST_SUITE_P(Files, BadProgressFileTest,
                         ::testing::Values(BadFile{"empty", {}}, BadFile{"three_bytes", {1, 2, 3}},
                                           BadFile{"garbage", std::vector<uint8_t>(64, 0xAB)},
                                           BadFile{"root_outside", rootOutside()},
                                           BadFile{"truncated",
                                                   [] {
                                                       auto v = makeEmag(8, 8, 8);
                                                       // FlatBuffers builds from the back towards the front
                                                       // and the vectors were made first, so the cut takes
                                                       // vector contents away while the offsets to them
                                                       // remain.
                                                       v.resize(v.size() / 2);
                                                       return v;
                                                   }()},
                                           BadFile{"no_best_scores", makeEmag(8, 8, -1)},
                                           BadFile{"short_level_locks", makeEmag(8, 7, 8)},
                                           BadFile{"short_ship_locks", makeEmag(2, 8, 8)},
                                           BadFile{"short_best_scores", makeEmag(8, 8, 0)},
                                           BadFile{"huge_vector",
                                                   [] {
                                                       // A best-score vector claiming 2^31 entries.
                                                       auto v = makeEmag(8, 8, 8);
                                                       const auto* scores = flatbuffers::GetRoot<Emag>(v.data())
                                                                                ->best_scores();
                                                       const size_t at = static_cast<size_t>(
                                                           reinterpret_cast<const uint8_t*>(scores) - v.data());
                                                       // 2^31 entries of 4 bytes make 2^33, which is 0 in
                                                       // 32-bit arithmetic, so a size check that multiplies
                                                       // in 32 bits would let this through.
                                                       const uint32_t length = 1u << 31;
                                                       std::memcpy(v.data() + at, &length, 4);
                                                       return v;
                                                   }()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, ReservedFieldsAreAccepted) {
    auto file = makeEmag(8, 8, 8, true);
    writeFile(progressPath(), file);
    config->loadFbs();
    // The image is kept exactly as read, reserved fields included, and not rebuilt from the fields
    // Config uses.
    EXPECT_EQ(bytes(), file);
    EXPECT_EQ(config->getSrats(), 9);
    EXPECT_FALSE(std::filesystem::exists(progressPath() + Config::corruptSuffix));
}

TEST_F(ConfigTest, StarChangesStayInMemoryUntilSaved) {
    config->loadFbs();
    std::string onDisk = readFile(progressPath());
    EXPECT_FALSE(config->updateX(0));
    EXPECT_TRUE(config->updateX(5));
    EXPECT_TRUE(config->updateX(-3));
    EXPECT_EQ(config->getSrats(), 2);
    // stars_change holds the latest change alone, while the balance adds up: 0 + 5 - 3 = 2.
    EXPECT_EQ(config->getEmag()->stars_change(), -3);
    EXPECT_EQ(readFile(progressPath()), onDisk);
    EXPECT_FALSE(config->unsavedToCloud);

    EXPECT_TRUE(config->saveFbs());
    EXPECT_TRUE(config->unsavedToCloud);
    config->reopen();
    config->loadFbs();
    EXPECT_EQ(config->getSrats(), 2);
}

TEST_F(ConfigTest, StarBalanceWrapsAsSigned16Bits) {
    config->loadFbs();
    config->updateX(32767);
    EXPECT_EQ(config->getSrats(), 32767);
    // 32767 + 1 is 32768, one past the largest signed 16-bit value, and comes back as -32768. The
    // step back by 1 wraps the other way.
    config->updateX(1);
    EXPECT_EQ(config->getSrats(), -32768);
    config->updateX(-1);
    EXPECT_EQ(config->getSrats(), 32767);
}

TEST_F(ConfigTest, LocksAndBestScoresRoundTripPerLevel) {
    config->loadFbs();
    config->updateLe(3, 0);
    EXPECT_FALSE(config->getLe(3));
    EXPECT_TRUE(config->getLe(4));
    config->updateLe(3, 1);
    EXPECT_TRUE(config->getLe(3));
    // Ship locks live in their own vector and are not touched.
    EXPECT_EQ(config->getEmag()->ship_locks()->Get(3), 1 + 3 + Config::entryOffset);

    const int scores[8] = {100, 2000000000, -5, 0, 7, 1000, 2000, 3000};
    // The scores are all written before the first is read back, so a write that spilled into a
    // neighbouring level would show.
    for (int level = 0; level < 8; ++level) {
        EXPECT_TRUE(config->updateBs(level, scores[level]));
    }
    for (int level = 0; level < 8; ++level) {
        EXPECT_EQ(config->getBs(level), scores[level]);
    }
    // The sum is 2000000102, below the signed 32-bit limit of 2147483647. Adding the last three
    // levels would give 2000006102.
    EXPECT_EQ(config->getTotalScore(), 100 + 2000000000 - 5 + 0 + 7); // levels 5 to 7 do not count
}

TEST_F(ConfigTest, IndexesOutsideTheVectorsNeverTouchMemory) {
    config->loadFbs();
    auto before = bytes();
    for (int level : {-1, 8, 9, 1000, -1000000}) {
        SCOPED_TRACE(level);
        // A read outside the range answers locked with a score of 0; a write returns false and
        // changes no byte.
        EXPECT_TRUE(config->getLe(level));
        EXPECT_EQ(config->getBs(level), 0);
        EXPECT_FALSE(config->updateLe(level, 0));
        EXPECT_FALSE(config->updateBs(level, 99));
    }
    EXPECT_EQ(bytes(), before);

    // Before anything is loaded there is no image to read or change.
    config->reopen();
    EXPECT_EQ(config->getSrats(), 0);
    EXPECT_TRUE(config->getLe(0));
    EXPECT_FALSE(config->updateX(3));
    EXPECT_FALSE(config->updateLe(0, 0));
    EXPECT_FALSE(config->saveFbs());
    EXPECT_EQ(readFile(progressPath()), std::string(before.begin(), before.end()));
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFile) {
    config->loadFbs();
    std::string onDisk = readFile(progressPath());
    config->updateX(40);
    {
        // 16 bytes cannot hold the image, so the write cannot complete. The block lifts the limit
        // before the file is compared.
        testfiles::FileSizeLimit limit(16);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(config->saveFbs());
        ::testing::internal::GetCapturedStderr();
    }
    // The flag is set by a failed save as well: the 40 stars are in memory and not yet in the
    // cloud.
    EXPECT_TRUE(config->unsavedToCloud);
    EXPECT_EQ(readFile(progressPath()), onDisk);
    EXPECT_EQ(config->getSrats(), 40);
    // The backup copy meets the same limit, so neither a backup nor a temporary file remains.
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{Config::fileName});
}

TEST_F(ConfigTest, CloudBytesReplaceTheImageOnlyWhenValid) {
    config->loadFbs();
    auto cloud = makeEmag(8, 8, 8);
    EXPECT_TRUE(config->setConfData(cloud.data(), static_cast<int>(cloud.size())));
    EXPECT_EQ(bytes(), cloud);
    EXPECT_EQ(config->getSrats(), 9);

    auto bad = makeEmag(8, 3, 8);
    EXPECT_FALSE(config->setConfData(bad.data(), static_cast<int>(bad.size())));
    // A null pointer with a positive size and a negative size with real bytes are both refused,
    // and the image stays as it was.
    EXPECT_FALSE(config->setConfData(nullptr, 10));
    EXPECT_FALSE(config->setConfData(cloud.data(), -1));
    EXPECT_EQ(bytes(), cloud);
}

TEST_F(ConfigTest, SignedInAndConsentComeFromOutside) {
    EXPECT_FALSE(config->isSignedIn());
    bool signedIn = true;
    // The query holds a reference to signedIn and is asked again by isSignedIn(), so flipping the
    // variable changes the answer.
    config->setSignedInQuery([&] { return signedIn; });
    EXPECT_TRUE(config->isSignedIn());
    signedIn = false;
    EXPECT_FALSE(config->isSignedIn());
    config->reopen();
    EXPECT_FALSE(config->isSignedIn());

    EXPECT_EQ(config->getConsentChoice(), 0);
    engine::Settings::getInstance()->setIntegerForKey("consent_choice", 2);
    EXPECT_EQ(config->getConsentChoice(), 2);
}

} // namespace

namespace {

TEST_F(ConfigTest, SignOutResetKeepsTheProgressAsideFirst) {
    config->loadFbs();
    const std::vector<uint8_t> defaults = bytes();
    config->updateBs(0, 500000);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> played = bytes();
    const std::string kept = progressPath() + Config::signedOutSuffix;

    ASSERT_TRUE(config->resetForSignOut());
    EXPECT_EQ(bytes(), defaults);
    EXPECT_EQ(readFile(progressPath()), std::string(defaults.begin(), defaults.end()));
    EXPECT_EQ(readFile(kept), std::string(played.begin(), played.end()));
    EXPECT_TRUE(config->isCloudSaveUnloaded());
    // The flag is also stored in Settings, so it does not depend on Config's memory alone.
    EXPECT_TRUE(engine::Settings::getInstance()->getBoolForKey(Config::cloudUnloadedSetting, false));

    // A second reset with nothing to keep leaves the earlier copy alone.
    ASSERT_TRUE(config->resetForSignOut());
    EXPECT_EQ(readFile(kept), std::string(played.begin(), played.end()));
}

TEST_F(ConfigTest, ALaterSignOutKeepsItsProgressBesideTheEarlierCopy) {
    config->loadFbs();
    config->updateBs(0, 500000);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> first = bytes();
    ASSERT_TRUE(config->resetForSignOut());

    // Signed in again before anything was loaded back, the next player earns progress of their own.
    config->updateBs(1, 1200);
    config->updateX(25);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> second = bytes();
    // If both were equal, the second would count as already kept and take no name of its own, and
    // the test would prove nothing.
    ASSERT_NE(second, first);
    ASSERT_TRUE(config->resetForSignOut());

    const std::string kept = progressPath() + Config::signedOutSuffix;
    for (const auto& [path, expected] : {std::pair{kept, first}, std::pair{kept + ".2", second}}) {
        std::vector<uint8_t> onDisk;
        ASSERT_EQ(engine::FileUtils::getInstance()->readFile(path, Config::maxFileSize, onDisk),
                  engine::FileUtils::ReadStatus::Read)
            << path;
        EXPECT_EQ(onDisk, expected) << path;
        EXPECT_TRUE(Config::isValidProgress(onDisk.data(), onDisk.size())) << path;
    }

    // Each copy loads as the progress it kept once put back as the file.
    for (const auto& [path, expected] : {std::pair{kept, first}, std::pair{kept + ".2", second}}) {
        writeFile(progressPath(), readFile(path));
        config->reopen();
        config->loadFbs();
        EXPECT_EQ(bytes(), expected) << path;
    }

    // A default progress writes no further copy.
    config->reopen();
    config->loadFbs();
    // The loop above left the second progress loaded. This puts the defaults in memory and in the
    // file, so the next reset has nothing worth a copy.
    config->createDefaultFbs();
    ASSERT_TRUE(config->resetForSignOut());
    EXPECT_FALSE(std::filesystem::exists(kept + ".3"));
    EXPECT_EQ(readFile(kept), std::string(first.begin(), first.end()));
    EXPECT_EQ(readFile(kept + ".2"), std::string(second.begin(), second.end()));
}

TEST_F(ConfigTest, SignOutResetThatCannotKeepTheProgressResetsNothing) {
    config->loadFbs();
    config->updateBs(0, 500000);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> played = bytes();
    for (auto step : {testsupport::WriteStep::Write, testsupport::WriteStep::Rename}) {
        // The copy is the first write of the reset, so the fault strikes it before anything has
        // been replaced.
        testsupport::faultyFiles().failWrite(step);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(config->resetForSignOut());
        const std::string err = ::testing::internal::GetCapturedStderr();
        testsupport::faultyFiles().failWrite(testsupport::WriteStep::None);
        EXPECT_TRUE(engine::ErrorLog::wasReported("was not reset at the sign-out: the copy")) << err;
        // A reset that went on without its copy would lose the 500000, so image, file and flag
        // stay as they were.
        EXPECT_EQ(bytes(), played);
        EXPECT_EQ(readFile(progressPath()), std::string(played.begin(), played.end()));
        EXPECT_FALSE(config->isCloudSaveUnloaded());
    }
}

// A copy a kept one already holds is not written again: signing out the same progress twice (the
// reset could not be written, say) takes no second name.
TEST_F(ConfigTest, AProgressAlreadyKeptIsNotKeptAgain) {
    config->loadFbs();
    config->updateBs(0, 500000);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> played = bytes();
    const std::string kept = progressPath() + Config::signedOutSuffix;
    // The first name holds other contents and the second the very progress being reset, so finding
    // it takes a look past the first name.
    writeFile(kept, "an earlier player's progress");
    writeFile(kept + ".2", std::string(played.begin(), played.end()));
    ASSERT_TRUE(config->resetForSignOut());
    const std::string file = Config::fileName;
    const std::string copy = file + Config::signedOutSuffix;
    const std::vector<std::string> entries = {file, file + ".bak", copy, copy + ".2", "settings.json"};
    // No .3 appears. The .bak is already there after the save above, and settings.json holds the
    // flag the reset stores.
    EXPECT_EQ(tmp.entries(""), entries);
    EXPECT_EQ(readFile(kept), "an earlier player's progress");
    EXPECT_EQ(readFile(kept + ".2"), std::string(played.begin(), played.end()));
}

// After a thousand sign-outs every name is taken. Before, the reset then stopped without a word.
TEST_F(ConfigTest, WithEveryNameTakenOnlyTheOldestOfIdenticalCopiesMakesRoom) {
    config->loadFbs();
    config->updateBs(0, 500000);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<uint8_t> played = bytes();
    const std::string kept = progressPath() + Config::signedOutSuffix;
    const int names = engine::FileUtils::maxAsideNames;
    // Number 1 is the plain suffix, the same path as kept; higher numbers add .2, .3 and so on.
    auto copyPath = [&](int n) {
        return engine::FileUtils::asideName(progressPath(), Config::signedOutSuffix, n);
    };
    auto fill = [&](int twins) {
        // Copies 1..names, each its own progress but for `twins` pairs; copy n is n seconds old.
        for (int n = 1; n <= names; ++n) {
            const std::string path = copyPath(n);
            // The last 2 * twins numbers are the twins. With fill(0) there are none.
            const bool twin = n > names - 2 * twins;
            // With fill(2) and N names, numbers N-3 to N give (1+1)/2 = 1, (2+1)/2 = 1, (3+1)/2 =
            // 2 and (4+1)/2 = 2, so neighbours share their contents. The others add 10000, which
            // keeps them apart from the twins: copy 1 reads progress 10001.
            const int progress = twin ? (n - (names - 2 * twins) + 1) / 2 : n + 10000;
            writeFile(path, "progress " + std::to_string(progress));
            // The files are written within moments of each other, so their ages are set by hand: a
            // higher n gives an earlier time and thus an older copy.
            const struct timespec times[2] = {{1000000 - n, 0}, {1000000 - n, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    };

    fill(0);
    ::testing::internal::CaptureStderr();
    // Without two identical copies, making room would cost a progress kept nowhere else, so the
    // reset refuses and leaves memory, file and copies alone.
    EXPECT_FALSE(config->resetForSignOut());
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(engine::ErrorLog::wasReported("names of its copies hold progress of their own"));
    EXPECT_EQ(bytes(), played);
    EXPECT_EQ(readFile(progressPath()), std::string(played.begin(), played.end()));
    EXPECT_EQ(readFile(kept), "progress 10001");

    // Two pairs of twins: the oldest of the four (the highest number here) makes room; its twin
    // and every copy of its own stay.
    fill(2);
    const std::string oldest = copyPath(names);
    const std::string itsTwin = copyPath(names - 1);
    ASSERT_EQ(readFile(oldest), readFile(itsTwin));
    const std::string twinContent = readFile(itsTwin);
    ASSERT_TRUE(config->resetForSignOut());
    // The new copy takes the freed name, the highest number, rather than one past the limit.
    EXPECT_EQ(readFile(oldest), std::string(played.begin(), played.end()));
    EXPECT_EQ(readFile(itsTwin), twinContent);
    EXPECT_EQ(readFile(kept), "progress 10001");
    // The younger pair keeps both copies, as a single free name is enough.
    EXPECT_EQ(readFile(copyPath(names - 3)), readFile(copyPath(names - 2)));
    EXPECT_TRUE(config->isCloudSaveUnloaded());
}

} // namespace

/*
 * Exercises the Settings singleton against a real store file in a temporary folder. The fixture
 * points the writable path at that folder and reloads before each test body, so every test starts
 * without a store. Round-trip tests set values, flush them to disk, reload to drop what memory
 * holds, and read back. The corruption and read-failure tests write the file themselves, reload,
 * then check the defaults, the copy kept aside and what a later flush does.
 */
#include "engine/platform/Settings.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/FaultyFiles.h"
#include "tests/support/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>

using engine::Settings;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path must change before the reload: the singleton outlives each test, and the reload
        // is what drops the previous test's values and looks in the new folder.
        engine::FileUtils::getInstance()->setWritablePath(tmp.path());
        settings = Settings::getInstance();
        settings->reload();
    }
    std::string storePath() const { return tmp / Settings::fileName; }

    TempFolder tmp;
    Settings* settings = nullptr;
};

TEST_F(SettingsTest, MissingStoreReadsDefaults) {
    EXPECT_TRUE(settings->getBoolForKey("sound", true));
    EXPECT_FALSE(settings->getBoolForKey("privacy", false));
    EXPECT_EQ(settings->getIntegerForKey("swipe", 2), 2);
    EXPECT_FLOAT_EQ(settings->getFloatForKey("volume", 0.25f), 0.25f);
    EXPECT_EQ(settings->getStringForKey("name", "pilot"), "pilot");
    EXPECT_EQ(settings->getFilePath(), storePath());
}

TEST_F(SettingsTest, ValuesSurviveFlushAndReload) {
    settings->setBoolForKey("music", false);
    settings->setIntegerForKey("consent_choice", -2);
    settings->setFloatForKey("gain", 0.1f);
    // A quote, a newline and a two-byte UTF-8 character: text that needs escaping in JSON, or must
    // pass through unchanged.
    settings->setStringForKey("quote", "say \"hi\"\n\xc3\xa9");
    // Nothing reaches the disk before a flush.
    settings->reload();
    // The default is the opposite of the value just set, so true can only mean that the reload
    // dropped the unflushed false.
    EXPECT_TRUE(settings->getBoolForKey("music", true));

    settings->setBoolForKey("music", false);
    settings->setIntegerForKey("consent_choice", -2);
    settings->setFloatForKey("gain", 0.1f);
    settings->setStringForKey("quote", "say \"hi\"\n\xc3\xa9");
    ASSERT_TRUE(settings->flush());
    settings->reload();
    EXPECT_FALSE(settings->getBoolForKey("music", true));
    EXPECT_EQ(settings->getIntegerForKey("consent_choice", 0), -2);
    // Exact equality on purpose: 0.1f has no finite binary form, so a store written with too few
    // digits would come back as a neighbouring float.
    EXPECT_EQ(settings->getFloatForKey("gain", 0.0f), 0.1f); // bit for bit
    EXPECT_EQ(settings->getStringForKey("quote", ""), "say \"hi\"\n\xc3\xa9");
}

TEST_F(SettingsTest, AValueOfAnotherTypeReadsAsTheDefault) {
    settings->setStringForKey("swipe", "fast");
    settings->setIntegerForKey("level", 3);
    settings->setFloatForKey("ratio", 2.5f);
    ASSERT_TRUE(settings->flush());
    settings->reload();
    EXPECT_EQ(settings->getIntegerForKey("swipe", 1), 1);
    EXPECT_TRUE(settings->getBoolForKey("swipe", true));
    // An integer widens to a float, 3 to 3.0, but the reverse is refused: 2.5 is not cut to 2, and
    // the caller's 7 comes back.
    EXPECT_FLOAT_EQ(settings->getFloatForKey("level", 0.0f), 3.0f);
    EXPECT_EQ(settings->getIntegerForKey("ratio", 7), 7);
}

TEST_F(SettingsTest, NonFiniteFloatIsRefusedAndTheStoreStaysReadable) {
    ::testing::internal::CaptureStderr();
    settings->setFloatForKey("gain", 0.5f);
    // JSON has no NaN or infinity, so writing one would spoil the whole file. The refused call
    // leaves the earlier 0.5 in place.
    settings->setFloatForKey("gain", std::nanf(""));
    settings->setFloatForKey("other", INFINITY);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settings->flush());
    settings->reload();
    EXPECT_EQ(settings->getFloatForKey("gain", 0.0f), 0.5f);
    EXPECT_EQ(settings->getFloatForKey("other", -1.0f), -1.0f);
    EXPECT_FALSE(std::filesystem::exists(storePath() + ".corrupt"));
}

// The parameter is the complete content of the store file.
class CorruptSettingsTest : public SettingsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CorruptSettingsTest, ReadsAsDefaultsAndIsKeptAside) {
    std::string bytes = GetParam();
    writeFile(storePath(), bytes);
    ::testing::internal::CaptureStderr();
    settings->reload();
    std::string err = ::testing::internal::GetCapturedStderr();
#ifdef __EMSCRIPTEN__
    // node gives wasm no stderr to capture: the engine's own record of its reports says it.
    EXPECT_TRUE(engine::ErrorLog::wasReported(Settings::fileName)) << err;
#else
    EXPECT_NE(err.find(Settings::fileName), std::string::npos);
#endif
    // Some of the stores hold a readable "sound": false, so true here shows that a refused store
    // is dropped whole, not used in part.
    EXPECT_TRUE(settings->getBoolForKey("sound", true));
    EXPECT_EQ(settings->getIntegerForKey("swipe", 0), 0);
    EXPECT_EQ(readFile(storePath() + ".corrupt"), bytes);

    // The next flush starts a fresh store and leaves the kept copy alone.
    settings->setIntegerForKey("swipe", 1);
    ASSERT_TRUE(settings->flush());
    settings->reload();
    EXPECT_EQ(settings->getIntegerForKey("swipe", 0), 1);
    EXPECT_EQ(readFile(storePath() + ".corrupt"), bytes);
}

// A store padded past its size limit is refused unread; one nested 200,000 deep once overflowed the
// parser's stack at every start.
const std::string paddedStore = "{\"sound\": false}" + std::string(Settings::maxFileSize, ' ');
const std::string deepStore = "{\"a\":" + std::string(200000, '[');

// Each store breaks a different rule: empty, cut short, an array at the root, a null or array
// value, binary bytes, a number beyond float range, too long, nested too deep. Test names may hold
// only letters, digits and underscores, so cases are named by index, store0 to store9.
INSTANTIATE_TEST_SUITE_P(Stores, CorruptSettingsTest,
                         ::testing::Values("", "{\"sound\": tru", "[true, 1]", "{\"sound\": null}",
                                           "{\"swipe\": [1, 2]}", "\x89PNG\r\n\x1a\n",
                                           "{\"sound\": false, \"volume\": 1e300}", paddedStore, deepStore,
                                           std::string(200000, '[')),
                         [](const auto& info) { return "store" + std::to_string(info.index); });

TEST_F(SettingsTest, EachCorruptStoreKeptAsideGetsItsOwnName) {
    writeFile(storePath(), "first");
    settings->reload();
    writeFile(storePath(), "second");
    settings->reload();
    EXPECT_EQ(readFile(storePath() + ".corrupt"), "first");
    // A second bad store takes a numbered suffix, so it can't replace the first copy.
    EXPECT_EQ(readFile(storePath() + ".corrupt.2"), "second");
}

// Unlike a corrupt store, an unreadable one may hold good data, so it is neither moved aside nor
// replaced by defaults.
TEST_F(SettingsTest, AStoreThatCannotBeReadIsLeftInPlaceAndNeverWrittenOver) {
    const std::string good = "{\"privacy\": true, \"swipe\": 2}";
    writeFile(storePath(), good);
    testsupport::faultyFiles().failRead(storePath());
    ::testing::internal::CaptureStderr();
    settings->reload();
    const std::string err = ::testing::internal::GetCapturedStderr();
    testsupport::faultyFiles().failRead("");
#ifdef __EMSCRIPTEN__
    // node gives wasm no stderr to capture: the engine's own record of its reports says it.
    EXPECT_TRUE(engine::ErrorLog::wasReported("cannot be read")) << err;
#else
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
#endif
    // The read fault is already lifted here: saving stays refused until a reload succeeds.
    EXPECT_FALSE(settings->canSave());
    EXPECT_FALSE(settings->getBoolForKey("privacy", false));
    settings->setBoolForKey("privacy", false);
    EXPECT_FALSE(settings->flush());
    EXPECT_EQ(readFile(storePath()), good);
    EXPECT_FALSE(std::filesystem::exists(storePath() + ".corrupt"));
    // Once it reads again, it is the store.
    settings->reload();
    EXPECT_TRUE(settings->canSave());
    EXPECT_EQ(settings->getIntegerForKey("swipe", 0), 2);
}

TEST_F(SettingsTest, ARangedReadClampsTheStoredValue) {
    // The lowest int is spelled as a subtraction because 2147483648 alone doesn't fit an int.
    const std::pair<int, int> cases[] = {{2147483647, 2}, {-5, 0}, {1, 1}, {-2147483647 - 1, 0}};
    for (const auto& [stored, read] : cases) {
        settings->setIntegerForKey("swipe", stored);
        EXPECT_EQ(settings->getIntegerForKey("swipe", 0, 0, 2), read) << stored;
    }
    // The default is clamped as well: 7 lies above the range 0 to 2 and reads as 2.
    EXPECT_EQ(settings->getIntegerForKey("missing", 7, 0, 2), 2);
}

} // namespace

#include "src/data/LocalizedStrings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "tests/engine/files/TempFolder.h"

#include <gtest/gtest.h>

using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

class LocalizedStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setAssetRoot(tmp.path());
        engine::FileUtils::getInstance()->setSearchPaths({});
    }
    void TearDown() override { engine::Language::setOverride(""); }
    const char* lookup(const std::string& language, const char* key) {
        engine::Language::setOverride(language);
        LocalizedStrings::getInstance()->resetForTests();
        return LocalizedStrings::getInstance()->get(key);
    }

    TempFolder tmp;
};

TEST_F(LocalizedStringsTest, LanguageFileFirstThenFallback) {
    writeFile(tmp / "strings/strings-fr.json", R"({"play": "JOUER"})");
    writeFile(tmp / "strings/strings.json", R"({"play": "PLAY", "quit": "QUIT"})");
    EXPECT_STREQ(lookup("fr", "play"), "JOUER");
    // The fallback is not merged in: the French table lacks "quit".
    EXPECT_STREQ(lookup("fr", "quit"), "");
    EXPECT_STREQ(lookup("de", "play"), "PLAY");
    EXPECT_STREQ(lookup("de", "quit"), "QUIT");
}

TEST_F(LocalizedStringsTest, KeysMatchExactlyAndTheFirstOccurrenceWins) {
    writeFile(tmp / "strings/strings.json",
              R"({"not_enough_stars": "first", "Play": "cap", "not_enough_stars": "second", "n": 3})");
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case& c :
         {Case{"not_enough_stars", "first"}, Case{"Play", "cap"}, Case{"play", ""},
          Case{"not_enough_stars ", ""}, Case{"not_enough", ""}, Case{"", ""}, Case{"n", ""}}) {
        EXPECT_STREQ(lookup("en", c.key), c.text) << c.key;
    }
    EXPECT_STREQ(LocalizedStrings::getInstance()->get(nullptr), "");
}

TEST_F(LocalizedStringsTest, UnusableTablesLeaveItEmpty) {
    for (const char* text : {"", "{\"play\": \"PLAY\"", "[\"play\", \"PLAY\"]", "\"play\""}) {
        writeFile(tmp / "strings/strings.json", text);
        EXPECT_STREQ(lookup("en", "play"), "") << text;
    }
    std::filesystem::remove(tmp / "strings/strings.json");
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(lookup("en", "play"), "");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("strings/strings.json"), std::string::npos) << err;
}

} // namespace

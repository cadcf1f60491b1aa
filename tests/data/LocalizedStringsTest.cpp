/*
 * Checks which strings table a language gets, how keys are looked up in it, and what happens when
 * a table cannot be used. Each test writes JSON files into a temporary asset root and reads them
 * through lookup(), which sets the language, reloads the table and fetches one text. The strings,
 * the language override and the file paths live in process-wide objects, so the fixture sets the
 * paths again before each test.
 */
#include "src/data/LocalizedStrings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

class LocalizedStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setAssetRoot(tmp.path());
        engine::FileUtils::getInstance()->setSearchPaths({});
    }
    // The override outlives the fixture, so it is not left at the last language a test asked for.
    void TearDown() override { engine::Language::setOverride(""); }
    const char* lookup(const std::string& language, const char* key) {
        // The language must be set before the reload, which picks the table by it.
        engine::Language::setOverride(language);
        LocalizedStrings::getInstance()->reload();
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
    // There is no strings-de.json, so German reads strings.json.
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
    // Case, a trailing space or a mere prefix makes a different key, and "n" is present but holds
    // a number, which is not a text.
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

// Texts are bytes: invalid UTF-8 comes back exactly as stored.
TEST_F(LocalizedStringsTest, BadUtf8IsKeptAsItIs) {
    // The bytes ff and fe never occur in valid UTF-8. A hex escape takes in every hex digit that
    // follows it, so the space is what ends \xfe.
    writeFile(tmp / "strings/strings.json", "{\"play\": \"\xff\xfe ok\"}");
    EXPECT_STREQ(lookup("en", "play"), "\xff\xfe ok");
}

// A bad table is reported in one line with its name, and the language's table gives way to the
// fallback. 200,000 '[' once overflowed the parser's stack at every start.
TEST_F(LocalizedStringsTest, ABadTableIsReportedAndTheFallbackIsUsed) {
    writeFile(tmp / "strings/strings.json", R"({"play": "PLAY"})");
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"deep", "{\"play\": " + std::string(200000, '['), "nested deeper than 64"},
        {"torn", "{\"play\": \"JOU", "not JSON"},
        {"array", "[\"play\"]", "not a JSON object"},
        {"large", "", "is larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first letter of the name makes the language: "deep" is read as "fd" from
        // strings/strings-fd.json. A new case needs a letter of its own to get its own file.
        const std::string file = std::string("strings/strings-") + "f" + c.name[0] + ".json";
        writeFile(tmp / file, c.text);
        if (c.text.empty()) {
            // One byte past the cap, so the size alone is the reason for refusal.
            std::filesystem::resize_file(tmp / file, LocalizedStrings::maxFileSize + 1);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_STREQ(lookup(std::string("f") + c.name[0], "play"), "PLAY");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // The fallback loads without a message, so the single line is the bad table's.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

} // namespace

/*
 * Checks which source decides the two-letter language code: an override, then LC_ALL, LC_MESSAGES
 * and LANG. A table drives one test body, which applies the override and the three environment
 * variables and then asks Language for its answer. Both the override and the environment are state
 * of the whole process, so each case writes all four sources before it reads.
 */
#include "engine/platform/Language.h"

#include <cstdlib>
#include <gtest/gtest.h>

using engine::Language;

namespace {

struct LanguageCase {
    // Goes to setOverride as it stands, while the three environment fields pass through setOrClear
    // and may be null.
    const char* overrideCode;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    // Building a string from a null pointer is undefined, so null is printed as unset; this also
    // keeps it apart from an empty value in a failure message.
    auto show = [](const char* v) { return v ? std::string("\"") + v + "\"" : std::string("unset"); };
    *os << "override " << show(c.overrideCode) << ", LC_ALL " << show(c.lcAll) << ", LC_MESSAGES "
        << show(c.lcMessages) << ", LANG " << show(c.lang);
}

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    // Null removes the variable and "" sets it to an empty value, two states the table tells
    // apart. The 1 makes setenv replace a value left by an earlier case.
    static void setOrClear(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    void TearDown() override { Language::setOverride(""); }
};

TEST_P(LanguageTest, PicksTheFirstValidSource) {
    const LanguageCase& c = GetParam();
    Language::setOverride(c.overrideCode);
    setOrClear("LC_ALL", c.lcAll);
    setOrClear("LC_MESSAGES", c.lcMessages);
    setOrClear("LANG", c.lang);
    EXPECT_EQ(Language::getCurrentLanguageCode(), c.expected);
}

// An unusable override is passed over, so "fra" with LANG "es_ES" gives "es". A locale variable
// that is set but names no two-letter language ends the search instead: LC_ALL "C" gives "en"
// although LANG says "fr_FR".
INSTANTIATE_TEST_SUITE_P(Sources, LanguageTest,
                         ::testing::Values(LanguageCase{"fr", "de_DE.UTF-8", nullptr, "es_ES", "fr"},
                                           LanguageCase{"DE", nullptr, nullptr, nullptr, "de"},
                                           LanguageCase{"", "de_DE.UTF-8", "it_IT", "es_ES", "de"},
                                           LanguageCase{"", nullptr, "it_IT@euro", "es_ES", "it"},
                                           LanguageCase{"", "", "", "pt_BR.UTF-8", "pt"},
                                           LanguageCase{"", nullptr, nullptr, nullptr, "en"},
                                           // Not two ASCII letters: ignored.
                                           LanguageCase{"fra", nullptr, nullptr, "es_ES", "es"},
                                           LanguageCase{"f1", nullptr, nullptr, "es_ES", "es"},
                                           LanguageCase{"fr_FR", nullptr, nullptr, nullptr, "en"},
                                           LanguageCase{"../", nullptr, nullptr, "es", "es"},
                                           LanguageCase{"\xc3\xa9", nullptr, nullptr, "es", "es"},
                                           // The C locale, or a three-letter language, means English.
                                           LanguageCase{"", "C", nullptr, "fr_FR", "en"},
                                           LanguageCase{"", nullptr, nullptr, "POSIX", "en"},
                                           LanguageCase{"", nullptr, nullptr, "deu_DE", "en"}));

} // namespace

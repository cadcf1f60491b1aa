/*
 * Checks how key and value pairs from a page address become game options. parse applies each good
 * pair and turns a bad one into a notice, leaving that option at its default. checkLevel runs
 * afterwards on the same result, because the number of levels is not known to parse, and may drop
 * the level and add a notice. noticeLines then makes the text to show, limited in the number of
 * lines and in their length.
 */
#include "src/app/PageOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

TEST(PageOptionsTest, GoodOptionsApplyAsOnTheCommandLine) {
    // The seed is the largest 32-bit value; the next test shows that one more is refused. Language
    // and ship are given in the wrong case to show that case does not matter.
    const PageOptions::Result r = PageOptions::parse(
        {{"seed", "4294967295"}, {"lang", "DE"}, {"level", "2"}, {"ship", "tank"}, {"autopilot", ""}, {"renderer", "software"}});
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(r.options.seed, 4294967295u);
    EXPECT_EQ(r.options.lang, "de");
    EXPECT_EQ(r.options.level, 2);
    EXPECT_EQ(r.options.ship, CommandLine::parseShip("Tank"));
    EXPECT_TRUE(r.options.autopilot);
    EXPECT_EQ(r.renderer, PageOptions::Renderer::Software);
    const PageOptions::Result off = PageOptions::parse({{"autopilot", "0"}, {"renderer", "webgl"}, {"ship", "3"}});
    EXPECT_TRUE(off.notices.empty());
    EXPECT_FALSE(off.options.autopilot);
    EXPECT_EQ(off.renderer, PageOptions::Renderer::WebGl);
    // The name gpu, which the command line uses, is accepted here as another word for webgl.
    EXPECT_EQ(PageOptions::parse({{"renderer", "gpu"}}).renderer, PageOptions::Renderer::WebGl);
    EXPECT_EQ(PageOptions::parse({{"renderer", "AUTO"}}).renderer, PageOptions::Renderer::Auto);
    EXPECT_EQ(PageOptions::parse({}).renderer, PageOptions::Renderer::Auto);
    EXPECT_EQ(off.options.ship, 3);
}

TEST(PageOptionsTest, EachBadValueIsOneLineAndKeepsItsDefault) {
    using namespace std::string_view_literals;
    struct Case {
        const char* key;
        // A string_view keeps its length, so values written with the sv suffix carry their NUL
        // into the test. A plain C string would end at it.
        std::string_view value;
        const char* said;
    };
    const Case cases[] = {
        {"seed", "abc", "seed=abc"},         {"seed", "4294967296", "seed=4294967296"},
        {"lang", "english", "lang=english"}, {"level", "-x", "level=-x"},
        {"ship", "Submarine", "Submarine"},  {"autopilot", "maybe", "autopilot=maybe"},
        {"renderer", "vulkan", "vulkan"},    {"levle", "3", "levle"},
        // A NUL cuts nothing short ("5%00junk" is not 5): the whole value is refused, shown as %00.
        {"seed", "5\0junk"sv, "seed=5%00junk"}, {"lang", "de\0"sv, "lang=de%00"},
        {"level", "1\0"sv, "level=1%00"},       {"ship", "Tank\0x"sv, "ship=Tank%00x"},
        {"autopilot", "1\0"sv, "NUL"},          {"renderer", "software\0"sv, "NUL"},
    };
    for (const Case& c : cases) {
        // A good option beside the bad one still applies.
        const PageOptions::Result r = PageOptions::parse({{c.key, std::string(c.value)}, {"seed", "7"}});
        ASSERT_EQ(r.notices.size(), 1u) << c.key << "=" << c.value;
        EXPECT_NE(r.notices[0].find(c.said), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.notices[0].find('\n'), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.notices[0].find('\0'), std::string::npos) << r.notices[0];
        // Notices must not speak of options with dashes, which someone who typed an address never
        // used.
        EXPECT_EQ(r.notices[0].find("--"), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.options.seed, 7u) << c.key;
        // The level and the ship are empty when unset, so a stored 0 would fail here too.
        EXPECT_FALSE(r.options.level) << c.key;
        EXPECT_FALSE(r.options.ship) << c.key;
        EXPECT_TRUE(r.options.lang.empty()) << c.key;
        EXPECT_FALSE(r.options.autopilot) << c.key;
        EXPECT_EQ(r.renderer, PageOptions::Renderer::Auto) << c.key;
    }
}

TEST(PageOptionsTest, AFloodOfBadOptionsGivesAFewLinesAndACount) {
    // 16,000 unknown options (a 140 KB address) and one good one.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 16000; ++i) {
        pairs.emplace_back("x" + std::to_string(i), std::string(2, 'v'));
    }
    pairs.emplace_back("seed", "9");
    PageOptions::Result r = PageOptions::parse(pairs);
    EXPECT_EQ(r.options.seed, 9u);
    // No level was given, so this must not add a notice; one more would upset the count below.
    PageOptions::checkLevel(r, 4);
    const std::vector<std::string> lines = r.noticeLines();
    ASSERT_EQ(lines.size(), PageOptions::shownNotices + 1);
    EXPECT_NE(lines[0].find("x0"), std::string::npos) << lines[0];
    EXPECT_EQ(lines.back(), "and " + std::to_string(16000 - PageOptions::shownNotices) + " more options ignored");
    // A long value is cut in the line.
    const PageOptions::Result longOne = PageOptions::parse({{"seed", std::string(100000, '1')}});
    ASSERT_EQ(longOne.noticeLines().size(), 1u);
    // The value alone has 100,000 characters, so the limit holds only if the line is shortened.
    EXPECT_LT(longOne.noticeLines()[0].size(), 400u) << longOne.noticeLines()[0];
    // One more than shown: "1 more option".
    std::vector<std::pair<std::string, std::string>> few(PageOptions::shownNotices + 1, {"bad", ""});
    // Repeats of one key are counted singly, so these copies leave exactly one over.
    EXPECT_EQ(PageOptions::parse(few).noticeLines().back(), "and 1 more option ignored");
}

TEST(PageOptionsTest, ALevelBeyondTheLevelFileIsDropped) {
    PageOptions::Result r = PageOptions::parse({{"level", "4"}});
    // The second argument is a count and levels start at 0: level 4 is the last of five, but lies
    // beyond the end of four.
    PageOptions::checkLevel(r, 5);
    EXPECT_EQ(r.options.level, 4);
    EXPECT_TRUE(r.notices.empty());
    PageOptions::checkLevel(r, 4);
    EXPECT_FALSE(r.options.level);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_NE(r.notices[0].find("levels are 0 to 3"), std::string::npos) << r.notices[0];
    PageOptions::Result damaged = PageOptions::parse({{"level", "0"}});
    // With no levels at all even 0 is out of range, and the notice still has to be made.
    PageOptions::checkLevel(damaged, 0);
    EXPECT_FALSE(damaged.options.level);
    EXPECT_EQ(damaged.notices.size(), 1u);
}

} // namespace

/*
 * Feeds key and value strings to PageOptions::parse and checks what comes back: the command line
 * options, the software flag and the notices. A bad pair costs one notice and leaves its option at
 * the default while its neighbours still apply. The level gets a second pass through checkLevel,
 * since its upper bound is a level count that parse isn't given.
 */
#include "src/app/PageOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(PageOptionsTest, GoodOptionsApplyAsOnTheCommandLine) {
    const PageOptions::Result r = PageOptions::parse(
        {{"seed", "4294967295"}, {"lang", "DE"}, {"level", "2"}, {"ship", "tank"}, {"autopilot", ""}, {"renderer", "software"}});
    // 4294967295 is 2^32 - 1, the largest seed a 32-bit value holds. The language comes out in
    // lower case, and an empty autopilot value means on, whereas "0" means off.
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(r.options.seed, 4294967295u);
    EXPECT_EQ(r.options.lang, "de");
    EXPECT_EQ(r.options.level, 2);
    EXPECT_EQ(r.options.ship, CommandLine::parseShip("Tank"));
    EXPECT_TRUE(r.options.autopilot);
    EXPECT_TRUE(r.software);
    const PageOptions::Result off = PageOptions::parse({{"autopilot", "0"}, {"renderer", "webgl"}, {"ship", "3"}});
    EXPECT_TRUE(off.notices.empty());
    EXPECT_FALSE(off.options.autopilot);
    EXPECT_FALSE(off.software);
    EXPECT_EQ(off.options.ship, 3);
}

TEST(PageOptionsTest, EachBadValueIsOneLineAndKeepsItsDefault) {
    struct Case {
        const char* key;
        const char* value;
        const char* said;
    };
    // 4294967296 is one past the largest seed. The misspelt key "levle" must be reported by its
    // name.
    const Case cases[] = {
        {"seed", "abc", "seed=abc"},         {"seed", "4294967296", "seed=4294967296"},
        {"lang", "english", "lang=english"}, {"level", "-x", "level=-x"},
        {"ship", "Submarine", "Submarine"},  {"autopilot", "maybe", "autopilot=maybe"},
        {"renderer", "vulkan", "vulkan"},    {"levle", "3", "levle"},
    };
    for (const Case& c : cases) {
        // A good option beside the bad one still applies.
        const PageOptions::Result r = PageOptions::parse({{c.key, c.value}, {"seed", "7"}});
        ASSERT_EQ(r.notices.size(), 1u) << c.key << "=" << c.value;
        EXPECT_NE(r.notices[0].find(c.said), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.notices[0].find('\n'), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.notices[0].find("--"), std::string::npos) << r.notices[0];
        EXPECT_EQ(r.options.seed, 7u) << c.key;
        EXPECT_FALSE(r.options.level) << c.key;
        EXPECT_FALSE(r.options.ship) << c.key;
        EXPECT_TRUE(r.options.lang.empty()) << c.key;
        EXPECT_FALSE(r.options.autopilot) << c.key;
        EXPECT_FALSE(r.software) << c.key;
    }
}

TEST(PageOptionsTest, ALevelBeyondTheLevelFileIsDropped) {
    PageOptions::Result r = PageOptions::parse({{"level", "4"}});
    PageOptions::checkLevel(r, 5);
    EXPECT_EQ(r.options.level, 4);
    EXPECT_TRUE(r.notices.empty());
    // The second argument is a count, not the highest level: with 4 levels the last valid one is
    // 3.
    PageOptions::checkLevel(r, 4);
    EXPECT_FALSE(r.options.level);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_NE(r.notices[0].find("levels are 0 to 3"), std::string::npos) << r.notices[0];
    // With a count of 0 even level 0 is out of range.
    PageOptions::Result damaged = PageOptions::parse({{"level", "0"}});
    PageOptions::checkLevel(damaged, 0);
    EXPECT_FALSE(damaged.options.level);
    EXPECT_EQ(damaged.notices.size(), 1u);
}

} // namespace

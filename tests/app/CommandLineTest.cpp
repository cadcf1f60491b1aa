/*
 * Checks how a list of argument strings becomes a filled Options, without starting the program.
 * The tests hand parse an Options and an error string and then look at what it left in them: good
 * lines are judged by the fields they set, bad ones by the text of the error. Ship names are also
 * tried directly through parseShip and shipName. The tests share no state, so they can run in any
 * order.
 */
#include "src/app/CommandLine.h"
#include "src/game/AutopilotSkill.h"

#include <gtest/gtest.h>

namespace {

using Options = CommandLine::Options;

TEST(CommandLineTest, ReadsEveryOptionInBothSpellings) {
    Options o;
    std::string error;
    // Mixes the "--name value" and "--name=value" forms in one list. Some values come back
    // changed: "FR" and "Software" in lower case, "tank" as ship number 2.
    ASSERT_TRUE(CommandLine::parse(
        {"--headless", "--seconds",  "2.5",      "--screenshot", "a.png",   "--screenshots=shots",
         "--every",    "30",         "--report", "--assets",     "/as",     "--data-dir=/dd",
         "--seed",     "4294967295", "--lang",   "FR",           "--level", "2",
         "--ship",     "tank",       "--renderer", "Software", "--autopilot", "--skill",
         "casual",     "--animation", "play.png"},
        o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    // The line bounds the run with --seconds, so the frame count stays at 0. Giving both bounds is
    // refused, as the bad lines below show.
    EXPECT_EQ(o.frames, 0u);
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.screenshotsDir, "shots");
    EXPECT_EQ(o.every, 30u);
    EXPECT_TRUE(o.report);
    EXPECT_EQ(o.assets, "/as");
    EXPECT_EQ(o.dataDir, "/dd");
    // 4294967295 is 2^32 - 1, the largest seed. One more is among the bad lines below.
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.lang, "fr");
    EXPECT_EQ(o.level, 2);
    EXPECT_EQ(o.ship, 2);
    EXPECT_EQ(o.renderer, "software");
    EXPECT_TRUE(o.autopilot);
    EXPECT_EQ(o.skill, static_cast<int>(AutopilotSkillLevel::Casual));
    EXPECT_EQ(o.animation, "play.png");
    EXPECT_FALSE(o.help);

    Options defaults;
    ASSERT_TRUE(CommandLine::parse({"--frames=90"}, defaults, error));
    EXPECT_EQ(defaults.frames, 90u);
    EXPECT_FALSE(defaults.headless);
    // An empty optional tells "not given" apart from a given 0, which is a valid level.
    EXPECT_FALSE(defaults.seed.has_value());
    EXPECT_FALSE(defaults.level.has_value());
    // No --renderer: the setting decides.
    EXPECT_EQ(defaults.renderer, "");
    // No --skill: the autopilot flies perfectly, as it always did.
    EXPECT_FALSE(defaults.skill.has_value());
    // --every goes with an animation as well as with a series of pictures.
    ASSERT_TRUE(CommandLine::parse({"--animation", "a.png", "--every", "4"}, defaults, error)) << error;
    EXPECT_EQ(defaults.every, 4u);
}

TEST(CommandLineTest, ShipsByNameInAnyCaseOrByNumber) {
    // An empty optional marks text that must be refused. A number has to be written exactly: "3"
    // is a ship, "03" is not.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"MachineGun", 0}, {"threeway", 1}, {"TANK", 2}, {"BoomeRang", 3},    {"0", 0},   {"3", 3},
        {"4", {}},         {"-1", {}},      {"", {}},    {"Machine Gun", {}}, {"03", {}}, {"Tanks", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CommandLine::parseShip(text), expected) << "'" << text << "'";
    }
    EXPECT_EQ(CommandLine::shipName(1), "ThreeWay");
}

TEST(CommandLineTest, BadLinesGiveOneLineNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        // A piece of the expected message, so the wording around it may change.
        const char* mentions;
    };
    const Case cases[] = {
        {{"--fly"}, "unknown option '--fly'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--frames"}, "--frames needs"},
        {{"--frames", "ten"}, "'ten'"},
        {{"--frames", "0"}, "'0'"},
        {{"--frames", "-5"}, "'-5'"},
        {{"--frames", "12x"}, "'12x'"},
        {{"--frames", "99999999999999999999"}, "--frames"},
        {{"--seconds", "nan"}, "'nan'"},
        {{"--seconds", "-1"}, "'-1'"},
        {{"--seconds", "1e400"}, "'1e400'"},
        {{"--every", "0", "--screenshots", "d"}, "--every"},
        {{"--every", "5"}, "--every needs --screenshots"},
        {{"--autopilot", "--skill", "pro"}, "--skill needs novice, casual, expert or perfect, not 'pro'"},
        {{"--skill", "novice"}, "--skill is how the autopilot plays: add --autopilot"},
        {{"--animation", ""}, "--animation"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "0x10"}, "--seed"},
        {{"--level", "two"}, "'two'"},
        {{"--ship", "Bomber"}, "unknown ship 'Bomber'"},
        {{"--lang", "french"}, "--lang"},
        {{"--lang", "f1"}, "--lang"},
        {{"--renderer", "opengl"}, "--renderer"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--frames", "10", "--seconds", "1"}, "give one of them"},
        {{"--screenshot", ""}, "--screenshot"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that options set by one line cannot make the next one fail.
        Options o;
        std::string error;
        EXPECT_FALSE(CommandLine::parse(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The message carries no line break of its own; the tests of the executable expect exactly
        // one, at the end.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace

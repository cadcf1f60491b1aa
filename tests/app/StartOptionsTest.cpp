/*
 * Applies start options and observes the effect on the route after the boot, the designer
 * settings, the autopilot, the random generator, the language and the report.
 * `StartOptions::apply` changes shared state, so the fixture restores the routes and the language
 * after each test. `afterBoot` swaps the real menu and game for named empty scenes, which lets a
 * test read the chosen route from a scene's name.
 */
#include "src/app/StartOptions.h"

#include "engine/base/Random.h"
#include "engine/platform/Language.h"
#include "engine/scene/Scene.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/common/Routes.h"
#include "src/game/Autopilot.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <random>
#include <string>

namespace {

class StartOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { RunReport::getInstance()->clear(); }
    void TearDown() override {
        engine::Language::setOverride("");
        RunReport::getInstance()->clear();
        // `afterBoot` replaces entries of the shared route table, so the real ones are installed
        // again for the tests that follow.
        SceneRoutes::install();
    }

    /// The name of the scene the boot hands over to, with the menus and the game marked.
    static std::string afterBoot() {
        // Call this after `StartOptions::apply`, which decides what `routes.afterBoot` does. The
        // entries replaced here still take effect, because that route looks them up when it is
        // called. Menu and privacy share one name, since either may come first when no game is
        // asked for.
        Routes& routes = Routes::installed();
        routes.menu = [] { return named("menus"); };
        routes.privacy = [] { return named("menus"); };
        routes.game = [](int level, zelnarok::fbs::WeaponType ship) {
            return named("game " + std::to_string(level) + " " + std::to_string(static_cast<int>(ship)));
        };
        engine::RefPtr<engine::Scene> scene(Routes::make(routes.afterBoot));
        return scene ? scene->getName() : std::string();
    }

    static engine::Scene* named(const std::string& name) {
        engine::Scene* scene = engine::Scene::create();
        scene->setName(name);
        return scene;
    }

    // As a member it exists before `SetUp` and lasts until after `TearDown`, so both run with the
    // engine in place.
    testsupport::EngineHarness harness;
};

// A level, a ship, a first action or invulnerability is each enough to start the game, with 0 for
// a level or ship not given: ship 3 alone gives "game 0 3". The autopilot alone starts flying but
// leaves the route at the menus.
TEST_F(StartOptionsTest, TheBootGoesToTheGameOnlyWhenTheOptionsAskForOne) {
    struct Case {
        const char* what;
        CommandLine::Options options;
        const char* next;
    };
    CommandLine::Options none;
    CommandLine::Options level;
    level.level = 2;
    CommandLine::Options ship;
    ship.ship = 3;
    CommandLine::Options fromAction;
    fromAction.fromAction = 4;
    CommandLine::Options invulnerable;
    invulnerable.invulnerable = true;
    CommandLine::Options autopilotOnly;
    autopilotOnly.autopilot = true;
    const Case cases[] = {
        {"nothing", none, "menus"},
        {"a level", level, "game 2 0"},
        {"a ship", ship, "game 0 3"},
        {"a first action", fromAction, "game 0 0"},
        {"invulnerability", invulnerable, "game 0 0"},
        {"the autopilot alone", autopilotOnly, "menus"},
    };
    for (const Case& c : cases) {
        // A new autopilot for each case, so `isStarted` cannot carry over from an earlier one.
        Autopilot autopilot;
        StartOptions::apply(c.options, autopilot);
        EXPECT_EQ(StartOptions::goesToGame(c.options), std::string(c.next) != "menus") << c.what;
        EXPECT_EQ(afterBoot(), c.next) << c.what;
        EXPECT_EQ(SceneRoutes::installedDesigner().invulnerable, c.options.invulnerable) << c.what;
        EXPECT_EQ(SceneRoutes::installedDesigner().firstAction, c.options.fromAction.value_or(0)) << c.what;
        EXPECT_EQ(autopilot.isStarted(), c.options.autopilot) << c.what;
    }
}

TEST_F(StartOptionsTest, TheSeedAndTheLanguageTakeEffectAndTheReportNamesTheSeed) {
    CommandLine::Options options;
    // Above 2147483647, so the seed would be spoilt if it passed through a signed 32-bit value on
    // its way to the generator or the report.
    options.seed = 4000000000u;
    options.lang = "de";
    Autopilot autopilot;
    StartOptions::apply(options, autopilot);
    std::mt19937 expected(4000000000u);
    // The shared generator has to match a standard mt19937 from its first output, so nothing may
    // draw between `apply` and this line.
    EXPECT_EQ(engine::Random::shared().next(), expected());
    EXPECT_EQ(engine::Language::getCurrentLanguageCode(), "de");
    rapidjson::Document report;
    report.Parse(RunReport::getInstance()->toJson().c_str());
    ASSERT_TRUE(report.IsObject() && report.HasMember("seed"));
    EXPECT_EQ(report["seed"].GetUint(), 4000000000u);

    // Without a language the override already set stays; without a seed one is drawn and named.
    RunReport::getInstance()->clear();
    StartOptions::apply(CommandLine::Options{}, autopilot);
    EXPECT_EQ(engine::Language::getCurrentLanguageCode(), "de");
    report.Parse(RunReport::getInstance()->toJson().c_str());
    EXPECT_TRUE(report.HasMember("seed"));
}

// The skill option holds the enum's value as an int; when it is absent, Perfect is used. Skills
// are compared by name.
TEST_F(StartOptionsTest, TheAutopilotFliesTheSkillAskedForAndPerfectByDefault) {
    CommandLine::Options options;
    options.autopilot = true;
    Autopilot perfect;
    StartOptions::apply(options, perfect);
    EXPECT_STREQ(perfect.getSkill().name, autopilotSkill(AutopilotSkillLevel::Perfect).name);
    options.skill = static_cast<int>(AutopilotSkillLevel::Novice);
    Autopilot novice;
    StartOptions::apply(options, novice);
    EXPECT_TRUE(novice.isStarted());
    EXPECT_STREQ(novice.getSkill().name, autopilotSkill(AutopilotSkillLevel::Novice).name);
}

} // namespace

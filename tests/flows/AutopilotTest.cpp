// What the autopilot does with one thing on screen at a time: rammers, a target, a pickup, the
// continue menu, and the practice run as a whole.
#include "tests/flows/AutopilotFlight.h"

#include "engine/base/Random.h"
#include "engine/ui/Panel.h"
#include "src/game/Bonus.h"
#include "src/game/Tutorial.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

#include <cmath>

using namespace gamescenetest;

namespace {

class AutopilotTest : public GameSceneTest {
protected:
    void TearDown() override {
        autopilot.reset();
        GameSceneTest::TearDown();
    }
    void engage() {
        autopilot = std::make_unique<Autopilot>();
        autopilot->start();
    }
    /// A level of one breakable released at once, then a long quiet stretch.
    GameScene* startWith(const Act& act, WeaponType weapon = WeaponType::MachineGun) {
        return start({act, noop(30.0f), noop()}, 2, false, weapon);
    }

    std::unique_ptr<Autopilot> autopilot;
};

struct Rammer {
    const char* name;
    float fromX, fromY, toX, toY, seconds;
};

// Each rammer flies through where the ship rests (x 0.5, y 0.18) and is too tough to shoot down.
const Rammer rammers[] = {
    {"straight down", 0.5f, 1.0f, 0.5f, -0.1f, 2.0f},
    {"diagonal", 0.1f, 1.0f, 0.6f, -0.05f, 1.6f},
    {"fast", 0.5f, 1.0f, 0.5f, -0.1f, 0.9f},
    {"steep from the right", 1.0f, 0.7f, 0.23f, -0.1f, 1.5f},
};

Act rammerAct(const Rammer& rammer) {
    Act act = ufo();
    act.breakable = BreakableType::Ufo1;
    act.health = 250;
    act.fromX = rammer.fromX;
    act.fromY = rammer.fromY;
    act.toX = rammer.toX;
    act.toY = rammer.toY;
    act.duration = rammer.seconds;
    return act;
}

TEST_F(AutopilotTest, DodgesRammersThatHitAShipLeftAlone) {
    for (const Rammer& rammer : rammers) {
        for (bool flown : {false, true}) {
            ASSERT_NE(startWith(rammerAct(rammer)), nullptr);
            if (flown) {
                engage();
            }
            step(rammer.seconds + 1.0);
            if (flown) {
                EXPECT_EQ(game->lives, 3) << rammer.name;
                EXPECT_EQ(effectCount("sounds/boom.wav"), 0) << rammer.name;
            } else {
                EXPECT_EQ(game->lives, 2) << rammer.name << ": the rammer must hit a ship left alone";
            }
            autopilot.reset();
            audio.clear();
        }
    }
}

// With every other limit lifted, a bot with a reaction delay first steers that many steps later
// than one without: it acts on what the screen showed back then.
TEST_F(AutopilotTest, SteersAReactionTimeAfterATargetShows) {
    auto firstSteer = [this](int reactionSteps) {
        Act act = ufo();
        act.fromX = act.toX = 0.85f;
        act.fromY = act.toY = 0.8f;
        act.health = 3;
        EXPECT_NE(startWith(act), nullptr);
        AutopilotSkill limits = autopilotSkill(AutopilotSkillLevel::Perfect);
        limits.reactionSteps = reactionSteps;
        autopilot = std::make_unique<Autopilot>();
        autopilot->setSkill(limits, 1);
        autopilot->start();
        int steps = 0;
        while (engine::Director::getInstance()->getSteering() == 0.0f && steps < 300) {
            frames(1);
            ++steps;
        }
        autopilot.reset();
        return steps;
    };
    const int immediate = firstSteer(0);
    ASSERT_LT(immediate, 60);
    for (int reaction : {6, 18, 27}) {
        EXPECT_EQ(firstSteer(reaction), immediate + reaction) << reaction;
    }
}

// The human skills draw their errors and pickup choices from the bot's own generator: the game's
// shared one is left as it was, so the game's own draws are the same whoever flies.
TEST_F(AutopilotTest, EverySkillLeavesTheGamesRandomDrawsAlone) {
    for (const AutopilotSkill& skill : autopilotSkills) {
        Act act = ufo();
        act.fromX = act.toX = 0.3f;
        act.fromY = act.toY = 0.6f;
        act.bonus = BonusType::Star;
        ASSERT_NE(startWith(act), nullptr);
        frames(30);
        const std::mt19937 before = engine::Random::shared().generator();
        Autopilot bot;
        bot.setSkill(*parseAutopilotSkill(skill.name), 7);
        for (int i = 0; i < 200; ++i) {
            bot.think();
        }
        EXPECT_TRUE(before == engine::Random::shared().generator()) << skill.name;
    }
}

// The human skills steer as a player's thumb does: through touches, never the held steering of
// keys and pads. A target across the screen takes strokes that wobble up and down, and a finger
// that runs out of reach lifts and goes down again.
TEST_F(AutopilotTest, HumanSkillsSteerWithAFingerThatDragsWobblesAndRegrips) {
    for (AutopilotSkillLevel level : {AutopilotSkillLevel::Novice, AutopilotSkillLevel::Casual,
                                      AutopilotSkillLevel::Expert}) {
        Act act = ufo();
        act.fromX = act.toX = 0.06f;
        act.fromY = act.toY = 0.8f;
        act.health = 250;
        ASSERT_NE(startWith(act), nullptr);
        int began = 0, moved = 0, ended = 0;
        float wobble = 0.0f;
        auto* spy = engine::EventListenerTouchOneByOne::create();
        spy->setSwallowTouches(false);
        spy->onTouchBegan = [&](engine::Touch*, engine::Event*) { return ++began > 0; };
        spy->onTouchMoved = [&](engine::Touch* t, engine::Event*) {
            ++moved;
            wobble = std::max(wobble, std::fabs(t->getDelta().y));
        };
        spy->onTouchEnded = [&](engine::Touch*, engine::Event*) { ++ended; };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(spy, -5);
        const float startX = game->ship->getPositionX();
        autopilot = std::make_unique<Autopilot>();
        autopilot->setSkill(level, 3);
        autopilot->start();
        bool held = false;
        for (int i = 0; i < 240; ++i) {
            frames(1);
            held = held || engine::Director::getInstance()->getSteering() != 0.0f;
        }
        const char* name = autopilotSkill(level).name;
        EXPECT_FALSE(held) << name;
        EXPECT_LT(game->ship->getPositionX(), startX - 150.0f) << name << ": the ship went for the target";
        EXPECT_GE(began, 2) << name << ": the finger re-gripped on the way";
        EXPECT_GE(ended, 1) << name;
        EXPECT_GT(moved, 20) << name;
        EXPECT_GT(wobble, 0.0f) << name;
        EXPECT_EQ(autopilot->getFingerDowns(), began) << name;
        autopilot.reset();
        EXPECT_EQ(ended, began) << name << ": a stopped bot lifts its finger";
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(spy);
    }
}

// A slow reaction on its own does not blind the bot to what is coming: it carries the old picture
// forward over its delay and still dodges a rammer aimed at a ship left alone.
TEST_F(AutopilotTest, ALateBotCarriesWhatItSawForwardAndStillDodges) {
    for (const Rammer& rammer : rammers) {
        if (rammer.seconds < 1.5f) {
            continue;
        }
        ASSERT_NE(startWith(rammerAct(rammer)), nullptr);
        AutopilotSkill limits = autopilotSkill(AutopilotSkillLevel::Perfect);
        limits.reactionSteps = autopilotSkill(AutopilotSkillLevel::Novice).reactionSteps;
        limits.lookAheadSteps = autopilotSkill(AutopilotSkillLevel::Novice).lookAheadSteps;
        autopilot = std::make_unique<Autopilot>();
        autopilot->setSkill(limits, 1);
        autopilot->start();
        step(rammer.seconds + 1.0);
        EXPECT_EQ(game->lives, 3) << rammer.name;
        autopilot.reset();
    }
}

TEST_F(AutopilotTest, LinesUpUnderATargetAndShootsItDown) {
    for (bool flown : {false, true}) {
        Act act = ufo();
        act.fromX = act.toX = 0.85f;
        act.fromY = act.toY = 0.8f;
        act.health = 3;
        ASSERT_NE(startWith(act), nullptr);
        if (flown) {
            engage();
        }
        step(4.0);
        EXPECT_EQ(breakables(), flown ? 0 : 1);
        EXPECT_EQ(game->score > 0, flown);
        autopilot.reset();
    }
}

TEST_F(AutopilotTest, CatchesAFallingPickupOffToTheSide) {
    for (bool flown : {false, true}) {
        ASSERT_NE(start({noop(30.0f), noop()}, 1), nullptr);
        Bonus* star = Bonus::create(BonusType::Star);
        ASSERT_NE(star, nullptr);
        game->addChild(star, 1);
        star->move({440.0f, 800.0f});
        if (flown) {
            engage();
        }
        step(4.5);
        EXPECT_EQ(game->starsCollected, flown ? 1 : 0);
        autopilot.reset();
    }
}

struct ContinueCase {
    int16_t balance;
    bool continues;
};

TEST_F(AutopilotTest, BuysTheContinueWhenTheMenuShowsEnoughStars) {
    for (const ContinueCase c :
         {ContinueCase{30, true}, ContinueCase{20, true}, ContinueCase{19, false}, ContinueCase{0, false}}) {
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        Config::getInstance()->updateX(static_cast<int16_t>(c.balance - Config::getInstance()->getSrats()));
        ASSERT_NE(start({noop(60.0f), noop()}, 1), nullptr);
        engage();
        game->lives = 0;
        game->hitShip();
        step(2.5);
        EXPECT_EQ(autopilot->getContinueTaps(), c.continues ? 1 : 0) << c.balance;
        EXPECT_EQ(game->extraLifeUsed, c.continues) << c.balance;
        if (c.continues) {
            EXPECT_EQ(Config::getInstance()->getSrats(), c.balance - GameScene::continuePrice);
            ASSERT_NE(game->extraMenu, nullptr);
            EXPECT_FALSE(game->extraMenu->isVisible());
        } else {
            EXPECT_EQ(Config::getInstance()->getSrats(), c.balance);
            // The menu counts down to the results; the bot, short of stars, leaves it alone.
            step(15.0);
            EXPECT_EQ(autopilot->getContinueTaps(), 0);
            EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
            EXPECT_TRUE(autopilot->isRunOver());
        }
        autopilot.reset();
    }
}

TEST_F(AutopilotTest, FliesThePracticeToItsEndWithoutLosingTheShipWithEveryShip) {
    for (WeaponType weapon :
         {WeaponType::MachineGun, WeaponType::ThreeWay, WeaponType::Tank, WeaponType::Boomerang}) {
        audio.clear();
        engine::Scene* scene = Tutorial::createScene(weapon);
        ASSERT_NE(scene, nullptr);
        harness.run(scene);
        engage();
        bool completedShown = false;
        for (int second = 0; second < 240 && !autopilot->isRunOver(); ++second) {
            step(1.0);
            completedShown = completedShown || labelWithText("PRACTICE COMPLETED") != nullptr;
        }
        const int ship = static_cast<int>(weapon);
        EXPECT_TRUE(completedShown) << ship;
        EXPECT_TRUE(autopilot->isRunOver()) << ship;
        EXPECT_GT(autopilot->getFlownSteps(), 600u) << ship;
        EXPECT_EQ(effectCount("sounds/boom.wav"), 0) << ship;
        autopilot.reset();
    }
}

} // namespace

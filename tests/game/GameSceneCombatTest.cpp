/*
 * Plays the fighting rules of the game scene: contacts, lives, turbo, combos, the boss and the
 * settling of a finished run. The fixture starts a level in which nothing happens, and the tests
 * add their own objects and hand contacts to the scene directly, so no result depends on aiming or
 * flight. Timed rules are reached by stepping, where the time scale matters: turbo doubles the
 * scheduler's speed and a hit halves it. What a run earns is then read from the scene, the run
 * report, the stored progress and the results screen.
 */
#include "tests/game/GameSceneTestFixture.h"

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Panel.h"
#include "src/game/Bomb.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/Missile.h"
#include "src/game/MissileUfo.h"
#include "src/scenes/GameOverScene.h"
#include "tests/flows/StateHash.h"

#include <filesystem>

using namespace gamescenetest;

namespace {

class GameSceneCombatTest : public GameSceneTest {
protected:
    // The only act waits 1000 s, far longer than any test runs, so the level sends nothing of its
    // own. Each call starts a new game, and game then points to it.
    GameScene* startIdle(WeaponType weapon = WeaponType::MachineGun) {
        GameScene* scene = start({noop(1000.0f)}, 1, false, weapon);
        frames(1);
        return scene;
    }

    /// Reports the start of a contact between the bodies of two nodes to the scene.
    void touch(engine::Node* a, engine::Node* b) {
        // Both nodes need a physics body. The assertion leaves only this helper, so the calling
        // test goes on after a failure.
        auto* bodyA = dynamic_cast<engine::PhysicsBody*>(a->getPhysicsBody());
        auto* bodyB = dynamic_cast<engine::PhysicsBody*>(b->getPhysicsBody());
        ASSERT_TRUE(bodyA && bodyB);
        // The shapes are passed in the order given. Tests swap the arguments in places, since the
        // physics world may report a pair either way round and the scene has to handle both.
        engine::PhysicsContact contact(bodyA->getShape(), bodyB->getShape());
        EXPECT_TRUE(game->onContactBegin(contact));
    }

    template <class T> T* add(T* node, const engine::Vec2& at, int z = 1) {
        EXPECT_NE(node, nullptr);
        node->setPosition(at);
        game->addChild(node, z);
        return node;
    }
    Breakable* addBreakable(uint8_t health, const engine::Vec2& at,
                            BreakableType kind = BreakableType::Meteoroid) {
        return add(Breakable::create(kind, health, BonusType::None, game->ship, ColorType::None), at);
    }

    // Finds the first direct child of the type, or null. It suits objects the scene makes itself,
    // such as a blast, to which a test has no pointer.
    template <class T> T* child() const {
        for (engine::Node* node : game->getChildren()) {
            if (T* typed = dynamic_cast<T*>(node)) {
                return typed;
            }
        }
        return nullptr;
    }

    bool achieved(const std::string& id) const {
        return std::find(services->achievements.begin(), services->achievements.end(), id) !=
               services->achievements.end();
    }
};

// The target goes from 3 to 2 by the shot and to 1 by the blast, and another contact with the same
// blast finishes it. So a blast stays in play after hitting something, and each contact costs 1
// health. Only the kill scores, 30 for a meteoroid that started with 3.
TEST_F(GameSceneCombatTest, TankShotDamagesByTheShotAndAgainByItsBlast) {
    ASSERT_NE(startIdle(WeaponType::Tank), nullptr);
    Breakable* target = addBreakable(3, {100.0f, 600.0f});
    Breakable* neighbour = addBreakable(2, {100.0f, 640.0f});
    Missile* shot = add(Missile::create(WeaponType::Tank), {100.0f, 600.0f});

    touch(shot, target);
    EXPECT_EQ(target->health, 2);
    EXPECT_EQ(shot->getParent(), nullptr);
    Bomb* blast = child<Bomb>();
    ASSERT_NE(blast, nullptr);

    touch(blast, target);
    EXPECT_EQ(target->health, 1);
    touch(neighbour, blast);
    EXPECT_EQ(neighbour->health, 1);
    EXPECT_EQ(game->score, 0);
    touch(blast, target);
    EXPECT_EQ(game->score, 30);
    EXPECT_EQ(game->scoreLabel->getString(), "30");
    EXPECT_EQ(effectCount("sounds/explode.wav"), 1);
}

// The frame is the turning point: there the boomerang gets the ship as its target, and on the way
// back it damages rocks without being used up. With the ship down there is nothing to return to,
// so the frame removes it.
TEST_F(GameSceneCombatTest, BoomerangTurnsBackAtTheFramePassesThroughAndEndsOnTheShip) {
    for (bool shipDown : {false, true}) {
        SCOPED_TRACE(shipDown);
        ASSERT_NE(startIdle(WeaponType::Boomerang), nullptr);
        engine::Node* frame = game->getChildByTag(GameScene::tagHitZone);
        ASSERT_NE(frame, nullptr);
        Missile* boomerang = add(Missile::create(WeaponType::Boomerang), {100.0f, 900.0f});
        Breakable* rock = addBreakable(2, {100.0f, 500.0f});

        game->shipDown = shipDown;
        touch(boomerang, frame);
        if (shipDown) {
            EXPECT_EQ(boomerang->getParent(), nullptr);
            continue;
        }
        EXPECT_EQ(boomerang->getParent(), game);
        EXPECT_EQ(boomerang->target, game->ship);
        touch(rock, boomerang);
        EXPECT_EQ(rock->health, 1);
        EXPECT_EQ(boomerang->getParent(), game);
        touch(boomerang, game->ship);
        EXPECT_EQ(boomerang->getParent(), nullptr);
    }
}

TEST_F(GameSceneCombatTest, EnemyShotsAreRemovedAndHurtOnlyAShipOutOfTurbo) {
    for (bool inTurbo : {false, true}) {
        SCOPED_TRACE(inTurbo);
        ASSERT_NE(startIdle(), nullptr);
        // Starting a game may play sounds of its own, so the record is emptied before the effects
        // are counted.
        audio.clear();
        if (inTurbo) {
            game->turbo();
        }
        MissileUfo* shot = add(MissileUfo::create(BreakableType::Ufo1), game->ship->getPosition());
        touch(game->ship, shot);
        EXPECT_EQ(shot->getParent(), nullptr);
        EXPECT_EQ(game->lives, inTurbo ? 3 : 2);
        EXPECT_EQ(effectCount("sounds/boom.wav"), inTurbo ? 0 : 1);
    }
}

// Each pickup is played twice: missed at the bottom zone, where it goes silently, and caught by
// the ship. The checks after the catch also cover the other pickups' counters, so that a star, for
// example, gives no points.
TEST_F(GameSceneCombatTest, PickupsTakeEffectOnTheShipAndVanishAtTheBottom) {
    struct Case {
        BonusType type;
        const char* sound;
    };
    const Case cases[] = {{BonusType::Star, "sounds/coin.wav"},
                          {BonusType::Turbo, "sounds/turbo.wav"},
                          {BonusType::Points500, "sounds/coin.wav"},
                          {BonusType::Shield, "sounds/shield.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ASSERT_NE(startIdle(), nullptr);
        audio.clear();
        Bonus* missed = add(Bonus::create(c.type), {100.0f, 0.0f});
        touch(missed, game->getChildByTag(GameScene::tagEndZone));
        EXPECT_EQ(missed->getParent(), nullptr);
        EXPECT_TRUE(effects().empty());

        Bonus* caught = add(Bonus::create(c.type), game->ship->getPosition());
        touch(game->ship, caught);
        EXPECT_EQ(caught->getParent(), nullptr);
        EXPECT_EQ(effectCount(c.sound), 1);
        EXPECT_EQ(game->starsCollected, c.type == BonusType::Star ? 1 : 0);
        EXPECT_EQ(game->starsLabel->getString(), c.type == BonusType::Star ? "1" : "0");
        EXPECT_EQ(game->turboCount, c.type == BonusType::Turbo ? 1 : 0);
        EXPECT_EQ(game->score, c.type == BonusType::Points500 ? 500 : 0);
        EXPECT_EQ(game->ship->shielded, c.type == BonusType::Shield);
        EXPECT_EQ(achieved("achievement_hit_the_shield"), c.type == BonusType::Shield);
    }
}

// The online service is told on every catch, while the run report keeps each name once. The second
// shield is caught while the first is still up and counts all the same.
TEST_F(GameSceneCombatTest, TheRunReportListsAnAchievementOnceHoweverOftenItIsEarned) {
    ASSERT_NE(startIdle(), nullptr);
    for (int i = 0; i < 2; ++i) {
        Bonus* shield = add(Bonus::create(BonusType::Shield), game->ship->getPosition());
        touch(game->ship, shield);
    }
    EXPECT_EQ(std::count(services->achievements.begin(), services->achievements.end(),
                         std::string("achievement_hit_the_shield")),
              2);
    const RunReport::Game* report = RunReport::getInstance()->getGame();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(std::count(report->achievements.begin(), report->achievements.end(),
                         std::string("achievement_hit_the_shield")),
              1);
}

// A second turbo restarts the clock and doesn't add to it. The count stays at 1 and the combo is
// kept, because the turbo never ended in between.
TEST_F(GameSceneCombatTest, TwoTurbosFiveSecondsApartMakeOneEndingTenSecondsAfterTheSecond) {
    ASSERT_NE(startIdle(), nullptr);
    game->turbo();
    EXPECT_EQ(timeScale(), 2.0f);
    EXPECT_FALSE(game->isScheduled("autofire"));
    EXPECT_NE(game->ship->turboEffect, nullptr);
    game->comboCount = 4;
    step(2.5); // 5 s of scheduler time
    game->turbo();
    EXPECT_EQ(game->turboCount, 1);
    EXPECT_EQ(game->comboCount, 4);
    // Ten seconds of scheduler time pass in 5 s here, as turbo runs at double speed. 4.9 s is just
    // before the end and 0.2 s more is just after it.
    step(4.9);
    EXPECT_EQ(timeScale(), 2.0f);
    EXPECT_EQ(game->turboCount, 1);
    step(0.2);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(game->turboCount, 0);
    EXPECT_TRUE(game->isScheduled("autofire"));
}

// Health 5 shows that ramming kills whatever is left and isn't a hit of 1. The ship loses no life.
TEST_F(GameSceneCombatTest, RammingInTurboDestroysAndCounts) {
    ASSERT_NE(startIdle(), nullptr);
    game->turbo();
    Breakable* rock = addBreakable(5, game->ship->getPosition());
    touch(rock, game->ship);
    EXPECT_LE(rock->health, 0);
    EXPECT_EQ(game->comboCount, 1);
    EXPECT_EQ(game->comboLabel->getString(), "1 HIT");
    EXPECT_TRUE(game->comboLabel->isVisible());
    EXPECT_EQ(game->lives, 3);
}

// Sets the combo by hand and lets the turbo run out. 10 hits earn no word and 11 earn the lowest
// one, so that border is fixed from both sides; the higher words are checked at one value each,
// and only PERFECT brings the achievement.
TEST_F(GameSceneCombatTest, ComboRatingAtTurboEnd) {
    struct Case {
        int combo;
        const char* word;
        bool achievement;
    };
    for (const Case& c : {Case{10, "", false}, Case{11, "GOOD", false}, Case{25, "NICE", false},
                          Case{39, "GREAT", false}, Case{50, "PERFECT", true}}) {
        SCOPED_TRACE(c.combo);
        ASSERT_NE(startIdle(), nullptr);
        audio.clear();
        game->turbo();
        game->comboCount = c.combo;
        // 5.05 s at double speed is 10.1 s, just past the turbo's end. The second step runs at
        // normal speed and gives the rating time to appear.
        step(5.05);
        step(0.3);
        EXPECT_EQ(game->comboCount, 0);
        EXPECT_FALSE(game->comboLabel->isVisible());
        EXPECT_EQ(achieved("achievement_hit_the_turbo"), c.achievement);
        EXPECT_EQ(effectCount("sounds/combo.wav"), *c.word ? 1 : 0);
        if (*c.word) {
            EXPECT_NE(labelWithText(c.word), nullptr);
            step(2.0);
            EXPECT_EQ(labelWithText(c.word), nullptr);
        }
    }
}

// The shield is spent in place of a life. The hit must also skip what normally follows, the slow
// motion, the pause in firing and the boom.
TEST_F(GameSceneCombatTest, ShieldAbsorbsAHit) {
    ASSERT_NE(startIdle(), nullptr);
    game->ship->addShield();
    ASSERT_TRUE(game->ship->shielded);
    game->hitShip();
    EXPECT_FALSE(game->ship->shielded);
    EXPECT_EQ(game->lives, 3);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(game->isScheduled("autofire"));
    EXPECT_EQ(effectCount("sounds/boom.wav"), 0);
}

// Three lives allow three hits with a respawn; the fourth, at 0 lives, ends the run. The waits
// between hits matter, as the ship blinks after a respawn and takes the next hit only once it is
// active again.
TEST_F(GameSceneCombatTest, FourthHitOfAnUncontinuedRunOpensTheContinueMenu) {
    ASSERT_NE(startIdle(), nullptr);
    for (int expected : {2, 1, 0}) {
        game->hitShip();
        EXPECT_EQ(timeScale(), 0.5f);
        EXPECT_EQ(game->lives, expected);
        // The icon to go has the index of the new life count: dropping from 3 to 2 clears index 2.
        EXPECT_EQ(game->lifeIcons[static_cast<size_t>(expected)], nullptr);
        step(2.1); // 1 s at half speed, then the respawn
        EXPECT_EQ(timeScale(), 1.0f);
        EXPECT_TRUE(game->isScheduled("autofire"));
        step(2.1); // blinking, then active again
    }
    game->hitShip();
    EXPECT_TRUE(game->shipDown);
    EXPECT_NE(game->getChildByTag(GameScene::tagGameOverLabel), nullptr);
    EXPECT_EQ(effectCount("sounds/bigboom.wav"), 1);
    step(1.9);
    // The menu opens about 2 s after the last hit: not yet at 1.9 s, there at 2.1 s.
    EXPECT_EQ(game->extraMenu, nullptr);
    step(0.2);
    ASSERT_NE(game->extraMenu, nullptr);
    EXPECT_TRUE(game->extraMenu->isVisible());
    EXPECT_FALSE(game->shipDown);
    EXPECT_EQ(effectCount("sounds/gameover.wav"), 1);
    // Both the scene's scheduler and the physics must stand still, otherwise objects would go on
    // moving behind the menu.
    EXPECT_TRUE(engine::Director::getInstance()->getScheduler()->isTargetPaused(game));
    EXPECT_FALSE(engine::PhysicsWorld::of(game->getScene())->isStepping());
}

// With the last ship already down, the boss's death still scores, but completion isn't announced
// and no boss sound plays. The scene only notes it in bossFellUnseen, so a run can't be both lost
// and completed.
TEST_F(GameSceneCombatTest, BossDestroyedWhileTheLastShipExplodesDoesNotCompleteTheGame) {
    for (bool shipDown : {true, false}) {
        SCOPED_TRACE(shipDown);
        ASSERT_NE(startIdle(), nullptr);
        EventCounter complete("EventGameComplete");
        Breakable* boss = addBreakable(1, {270.0f, 800.0f}, BreakableType::Boss);
        game->shipDown = shipDown;
        EXPECT_TRUE(game->hitUfo(boss, 1));
        EXPECT_EQ(complete.count, shipDown ? 0 : 1);
        EXPECT_EQ(game->bossFellUnseen, shipDown);
        EXPECT_EQ(effectCount("sounds/explode_boss.wav"), shipDown ? 0 : 1);
        EXPECT_EQ(game->score, boss->score);
    }
}

// gameOver is called twice on purpose. The second call must change nothing: 3 stars are added to
// the stored total, not 6, and the final score stays at 26000.
TEST_F(GameSceneCombatTest, GameOverSettlesTheFinalScoreAndDistanceOnce) {
    std::vector<Act> acts(41, noop(0.0f));
    // The other 40 acts have no wait, so without this long first one the level would run straight
    // through them before the values are set.
    acts[0].wait = 1000.0f;
    const int16_t starsBefore = Config::getInstance()->getSrats();
    ASSERT_NE(start(acts, 40), nullptr);
    frames(1);
    game->score = 12000;
    game->lives = 2;
    game->starsCollected = 3;
    game->current_action = 13;
    game->gameOver();
    game->gameOver();
    EXPECT_EQ(Config::getInstance()->getSrats(), starsBefore + 3);
    EXPECT_EQ(Config::getInstance()->getBs(0), 26000);
    const RunReport::Game* report = RunReport::getInstance()->getGame();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->finalScore, 26000);
    // Act 13 of this 41-act level is reported as 32, the whole percentage that the results show.
    EXPECT_EQ(report->distance, 32);
    EXPECT_TRUE(report->progressSaved);
    step(0.6);
    ASSERT_NE(runningLayer<GameOverScene>(), nullptr);
    EXPECT_NE(labelWithText("26000"), nullptr);
    EXPECT_NE(labelWithText("5000"), nullptr);
    EXPECT_NE(labelWithText("32%"), nullptr);
}

// A score of 700 with one star settles at 1700, with nothing added for finishing without a
// continue. The report takes its continued flag from extraLifeUsed.
TEST_F(GameSceneCombatTest, ContinuedRunEarnsNoBonus) {
    ASSERT_NE(startIdle(), nullptr);
    game->score = 700;
    game->lives = 0;
    game->starsCollected = 1;
    game->extraLifeUsed = true;
    game->gameOver();
    EXPECT_EQ(RunReport::getInstance()->getGame()->finalScore, 1700);
    EXPECT_TRUE(RunReport::getInstance()->getGame()->continued);
}

TEST_F(GameSceneCombatTest, ProgressIsWrittenOnlyWhenSomethingChanged) {
    struct Case {
        int stars;
        bool unlocked;
        bool written;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, false, true}, Case{0, true, true}}) {
        SCOPED_TRACE(c.stars * 10 + c.unlocked);
        // A stored best far above this run's score rules out a new record, which would be a reason
        // to write by itself. The file is removed after that, so its presence later can only come
        // from gameOver.
        Config::getInstance()->updateBs(0, 1000000);
        const std::string path = Config::getInstance()->getFilePath();
        std::filesystem::remove(path);
        ASSERT_NE(startIdle(), nullptr);
        game->starsCollected = c.stars;
        game->nextLevelUnlocked = c.unlocked;
        game->gameOver();
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        EXPECT_EQ(RunReport::getInstance()->getGame()->progressSaved, c.written);
    }
}

// Both runs play the same level to its end. The player's run claims the unlock, which clears the
// stored entry, and gets the unlock text and the rating panel. The invulnerable run leaves the
// entry set and shows neither.
TEST_F(GameSceneCombatTest, AnInvulnerableRunClaimsNoUnlockAndItsResultsAskForNoRating) {
    for (const bool invulnerable : {false, true}) {
        SCOPED_TRACE(invulnerable ? "invulnerable" : "a player's run");
        // The entry is set again on every pass because the player's run clears it. The review
        // setting is switched on so that a missing panel can only be due to invulnerability.
        Config::getInstance()->updateLe(1, 1);
        ASSERT_TRUE(Config::getInstance()->getLe(1));
        engine::Settings::getInstance()->setBoolForKey("review", true);
        designer.invulnerable = invulnerable;
        ASSERT_NE(start({ufo(0.5f)}, 1), nullptr);
        step(0.6);
        EXPECT_EQ(game->nextLevelUnlocked, !invulnerable);
        EXPECT_EQ(Config::getInstance()->getLe(1), invulnerable);
        // The lap's 8 s at double speed, then the fade to the results.
        step(5.0);
        GameOverScene* results = runningLayer<GameOverScene>();
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->getChildByTag(GameOverScene::tagRatingPanel) != nullptr, !invulnerable);
        EXPECT_EQ(labelWithText(LocalizedStrings::getInstance()->get("next_level_unlocked")) != nullptr,
                  !invulnerable);
    }
}

TEST(GameSceneNoise, IsTheIntegerHashInItsRange) {
    // Values of the hash worked by hand: k = 0 gives 1 - 1376312589 / 2^30.
    EXPECT_FLOAT_EQ(noise(0, 0), static_cast<float>(1.0 - 1376312589.0 / 1073741824.0));
    // The limits are those of 1 - h / 2^30 for h from 0 to 2^31 - 1: h = 0 gives exactly 1, and
    // the largest h stays just above -1. Negative inputs must keep to them too. The last check
    // fixes how the two arguments combine, the second counting 57 times the first.
    for (int n = -1000; n <= 1000; n += 7) {
        const float v = noise(n, 0);
        EXPECT_GT(v, -1.0f);
        EXPECT_LE(v, 1.0f);
        EXPECT_EQ(noise(0, n), noise(57 * n, 0));
    }
}

} // namespace

// A game left in the middle of a screen shake leaves nothing of it behind: the next game of the
// process plays as the first game of a fresh one, which is how the service replays a ranked run.
TEST_F(GameSceneCombatTest, AGameAfterOneLeftMidShakePlaysAsTheFirstGameOfAProcess) {
    const std::vector<Act> level = {ufo(0.2f), ufo(0.3f), noop(1000.0f)};
    auto play = [&] {
        // The shared random generator outlives a game, so it is seeded before each start. Without
        // that the two runs would differ through their random draws alone.
        engine::Random::shared().seed(77);
        start(level, 2);
        frames(10);
        game->turbo();
        frames(20);
        // Read while the turbo's shake is moving the scene, so a leftover offset or shake phase
        // from the earlier game shows here even if the final state agrees.
        const engine::Vec2 shaken = game->getPosition();
        frames(60);
        return std::pair{shaken, statehash::of(testsupport::EngineHarness::runningScene(), game)};
    };
    const auto fresh = play();
    // This game is dropped 25 frames into its turbo, and the next start replaces it. The assertion
    // below guards the setup: if the shake were over by then, the comparison would pass without
    // testing anything.
    start(level, 2);
    frames(5);
    game->turbo();
    frames(25);
    ASSERT_TRUE(game->isScheduled("onShakeScreen")) << "the first game is left mid-shake";
    const auto after = play();
    EXPECT_EQ(after.first, fresh.first);
    EXPECT_EQ(after.second, fresh.second);
}

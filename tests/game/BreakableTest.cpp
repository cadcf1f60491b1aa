/*
 * Runs breakables through creation, damage and destruction in a small game world and checks what
 * each step leaves in the scene. A test puts a breakable into the world, calls damage, and then
 * looks through the scene for fragments, shots, pickups and particle bursts. Results that come at
 * once are checked straight after the hit, while fades, falls and removals need the world stepped
 * first. The scene keeps the nodes alive, so a test that looks at a breakable after its removal
 * holds its own reference.
 */
#include "src/game/Breakable.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "src/game/Bonus.h"
#include "src/game/GameTables.h"
#include "src/game/MissileUfo.h"
#include "tests/game/GameWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gametables;

namespace {

// Passes on the null of a refused creation and adds nothing in that case. The default place is the
// middle of the 720-wide screen, and z order 1 is what the fragment checks compare against.
Breakable* release(GameWorld& world, BreakableType kind, unsigned char health,
                   BonusType bonus = BonusType::None, ColorType color = ColorType::None,
                   engine::Vec2 at = {360.0f, 900.0f}) {
    Breakable* b = Breakable::create(kind, health, bonus, nullptr, color);
    if (b) {
        b->setPosition(at);
        world.scene->addChild(b, 1);
    }
    return b;
}

// Bursts are found by type among the scene's direct children, so one attached to a breakable
// wouldn't be counted.
std::vector<engine::ParticleSystem*> explosions(GameWorld& world) {
    std::vector<engine::ParticleSystem*> out;
    for (engine::Node* child : world.scene->getChildren()) {
        if (auto* p = dynamic_cast<engine::ParticleSystem*>(child)) {
            out.push_back(p);
        }
    }
    return out;
}

// Each kind is created with health 2 and compared with its row. Rows differ in score, scale,
// rotation, body radius and life bar, while phase, tag, opacity and masks must be the same for all
// of them.
TEST(BreakableTest, CreationFollowsTheKindTable) {
    struct Case {
        BreakableType kind;
        int score;
        float scaleX, scaleY, rotation, radius;
        bool lifeBar;
    };
    // The scores hold for health 2 and grow with it: an asteroid gives 120 here and 180 at health
    // 3 in the splitting test, which is 60 a point. The mirrored duck is the plain one with a
    // negative x scale.
    const std::vector<Case> cases = {
        {BreakableType::Meteoroid, 20, 1, 1, 0, 32, false},
        {BreakableType::Ufo1, 40, 1, 1, 0, 32, false},
        {BreakableType::Ufo2, 60, 1, 1, 0, 32, false},
        {BreakableType::Ufo3, 80, 1, 1, 0, 32, false},
        {BreakableType::Boss, 160, 2, 2, 0, 54, true},
        {BreakableType::Asteroid, 120, 2, 2, 0, 36, false},
        {BreakableType::AsteroidXl, 160, 2, 2, 0, 54, false},
        {BreakableType::Duck, 2000, 1, 1, 0, 32, false},
        {BreakableType::DuckMirrored, 2000, -1, 1, 0, 32, false},
        {BreakableType::EnemyShip, 200, 1, 1, 180, 32, true},
        {BreakableType::Comet, 0, 2, 2, 0, 32, false},
        {BreakableType::Spike, 100, 1, 1, 0, 32, false},
    };
    GameWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Breakable* b = release(world, c.kind, 2);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->type, c.kind);
        EXPECT_EQ(b->score, c.score);
        EXPECT_EQ(b->health, 2);
        EXPECT_EQ(b->maxHealth, 2);
        EXPECT_EQ(b->phase, 5);
        EXPECT_EQ(b->getTag(), 8);
        // A new breakable is fully transparent and its body is off, so it can't be hit before it
        // has been brought into play. Fragments of an asteroid are the contrast: their bodies are
        // on from the start.
        EXPECT_EQ(b->getOpacity(), 0);
        EXPECT_FLOAT_EQ(b->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(b->getScaleY(), c.scaleY);
        EXPECT_FLOAT_EQ(b->getRotation(), c.rotation);
        engine::PhysicsBody* body = b->getBody();
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->getShape()->getRadius(), c.radius);
        EXPECT_FALSE(body->isEnabled());
        EXPECT_FALSE(body->isDynamic());
        EXPECT_EQ(body->getCategoryBitmask(), 8u);
        // 148 is 4 + 16 + 128, the categories whose touch is reported. A collision mask of 0
        // shares no bit with any category, so breakables are not pushed about by what they touch.
        EXPECT_EQ(body->getContactTestBitmask(), 148u);
        EXPECT_EQ(body->getCollisionBitmask(), 0u);
        EXPECT_EQ(b->lifeBar != nullptr, c.lifeBar);
        if (b->lifeBar) {
            EXPECT_EQ(b->lifeBar->getTag(), 106);
            EXPECT_EQ(b->lifeBar->getColor(), (engine::Color3B{0, 255, 0}));
            EXPECT_FLOAT_EQ(b->lifeBar->getContentSize().width,
                            c.kind == BreakableType::Boss ? 128.0f : 64.0f);
        }
    }
}

// Kinds, tints and pickups may arrive as raw numbers, so each lookup has to check both ends of its
// table. An unknown kind gives no breakable at all, while an unknown tint or pickup is ignored and
// the breakable still works.
TEST(BreakableTest, ValuesOutsideTheTablesAreSafe) {
    GameWorld world;
    // The list goes past the table on both sides, out to 127 and -128, the ends of a signed byte.
    // A check for values that are too large would alone let the negative ones through.
    for (int kind : {12, 20, 127, -1, -128}) {
        EXPECT_EQ(
            Breakable::create(static_cast<BreakableType>(kind), 1, BonusType::None, nullptr, ColorType::None),
            nullptr);
    }
    // A tint past the table keeps the image's colours, like None.
    Breakable* odd = release(world, BreakableType::Ufo1, 1, BonusType::None, static_cast<ColorType>(40));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->getColor(), engine::Color3B::white());
    Breakable* negative = release(world, BreakableType::Ufo1, 1, BonusType::None, static_cast<ColorType>(-5));
    EXPECT_EQ(negative->getColor(), engine::Color3B::white());

    // An unknown pickup leaves nothing when its carrier is destroyed.
    EXPECT_EQ(Bonus::create(static_cast<BonusType>(9)), nullptr);
    EXPECT_EQ(Bonus::create(BonusType::None), nullptr);
    // Creation accepts the unknown pickup, so the null from Bonus::create is met only when the
    // carrier dies. The step afterwards gives a delayed drop time to show itself.
    Breakable* carrier = release(world, BreakableType::Meteoroid, 1, static_cast<BonusType>(9));
    EXPECT_TRUE(carrier->damage(1));
    world.step(0.3);
    EXPECT_TRUE(world.all<Bonus>(tagBonus).empty());
}

TEST(BreakableTest, TintsRainbowAndTheBossEvent) {
    GameWorld world;
    int bossEvents = 0;
    // The callback writes to a local variable by reference, so the listener must be taken off the
    // shared dispatcher before the test returns.
    auto* listener =
        engine::EventListenerCustom::create("EventGameBoss", [&](engine::EventCustom*) { ++bossEvents; });
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    Breakable* teal = release(world, BreakableType::Meteoroid, 1, BonusType::None, ColorType::Teal);
    EXPECT_EQ(teal->getColor(), (engine::Color3B{0, 128, 129}));
    Breakable* rainbow = release(world, BreakableType::Meteoroid, 1, BonusType::None, ColorType::Rainbow);
    // The rainbow changes colour every half second. Red is seen at 0.5 s, orange at 1.0 s and red
    // again at 4.0 s; the 3.5 s between the two reds fit seven colours of 0.5 s each.
    world.step(0.5);
    EXPECT_EQ(rainbow->getColor(), (engine::Color3B{255, 0, 0}));
    world.step(0.5);
    EXPECT_EQ(rainbow->getColor(), (engine::Color3B{255, 127, 0}));
    world.step(3.0);
    EXPECT_EQ(rainbow->getColor(), (engine::Color3B{255, 0, 0}));

    EXPECT_EQ(bossEvents, 0);
    // The event comes with the boss's arrival, not with a hit: two bosses give two events without
    // any damage.
    release(world, BreakableType::Boss, 10);
    release(world, BreakableType::Boss, 10);
    EXPECT_EQ(bossEvents, 2);
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

// Covers surviving, fatal and refused hits in one table. A surviving breakable without a tint, or
// with White, takes a colour that depends on its kind and remaining health, while one with a real
// tint such as Purple or Red keeps it. So a Ufo1 going from 3 to 1 turns cyan when White and stays
// purple when Purple.
TEST(BreakableTest, DamageLowersHealthAndTintsByHealth) {
    struct Case {
        BreakableType kind;
        unsigned char health;
        BonusType bonus;
        ColorType color;
        int amount;
        bool destroyed;
        int healthAfter;
        engine::Color3B colorAfter;
    };
    const engine::Color3B white = engine::Color3B::white();
    // The last rows are the edges. A comet and a breakable with health 0 refuse the hit and keep
    // their values, and an overkill isn't clamped: 2 - 5 leaves -3, so code that tests for death
    // must compare with <= 0, not with 0.
    const std::vector<Case> cases = {
        {BreakableType::Ufo1, 3, BonusType::None, ColorType::White, 2, false, 1, {0, 255, 255}},
        {BreakableType::Ufo1, 3, BonusType::Star, ColorType::Purple, 2, false, 1, {200, 0, 184}},
        {BreakableType::Meteoroid, 5, BonusType::None, ColorType::None, 1, false, 4, {255, 101, 255}},
        {BreakableType::AsteroidXl, 4, BonusType::None, ColorType::None, 1, false, 3, {255, 153, 255}},
        {BreakableType::Meteoroid, 8, BonusType::None, ColorType::Purple, 1, false, 7, {200, 0, 184}},
        {BreakableType::Ufo3, 3, BonusType::None, ColorType::None, 1, false, 2, {152, 251, 152}},
        {BreakableType::DuckMirrored, 2, BonusType::None, ColorType::None, 1, false, 1, {255, 255, 0}},
        {BreakableType::Spike, 4, BonusType::None, ColorType::Red, 1, false, 3, {244, 67, 54}},
        {BreakableType::Comet, 5, BonusType::None, ColorType::None, 1, false, 5, white},
        {BreakableType::Meteoroid, 0, BonusType::None, ColorType::None, 1, false, 0, white},
        {BreakableType::Ufo2, 1, BonusType::None, ColorType::None, 1, true, 0, white},
        {BreakableType::Ufo2, 2, BonusType::None, ColorType::None, 5, true, -3, white},
    };
    GameWorld world;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        Breakable* b = release(world, c.kind, c.health, c.bonus, c.color);
        EXPECT_EQ(b->damage(c.amount), c.destroyed);
        EXPECT_EQ(b->health, c.healthAfter);
        EXPECT_EQ(b->getColor(), c.colorAfter);
        // The comet needs its own exclusion, since its health stays at 5 although the hit did
        // nothing.
        bool alive = c.healthAfter > 0 && c.kind != BreakableType::Comet;
        // A surviving hit flashes; a void hit changes nothing.
        EXPECT_EQ(b->getActionByTag(tagHitFlash) != nullptr, alive);
    }
}

// One void sound is expected from the comet and one from the breakable with health 0. The ordinary
// hit on the third adds none, which is why the list has exactly two entries.
TEST(BreakableTest, HitsThatCannotHurtPlayTheVoidSound) {
    GameWorld world;
    Breakable* comet = release(world, BreakableType::Comet, 3);
    Breakable* hollow = release(world, BreakableType::Ufo2, 0);
    Breakable* plain = release(world, BreakableType::Ufo2, 3);
    EXPECT_FALSE(comet->damage(1));
    EXPECT_FALSE(hollow->damage(1));
    EXPECT_FALSE(plain->damage(1));
    EXPECT_EQ(world.effects(), (std::vector<std::string>{"sounds/void.wav", "sounds/void.wav"}));

    // With sounds switched off nothing plays, and the hit is still refused.
    engine::Settings::getInstance()->setBoolForKey("sound", false);
    EXPECT_FALSE(comet->damage(1));
    EXPECT_EQ(world.effects().size(), 2u);
    EXPECT_EQ(comet->health, 3);
}

// The boss starts at phase 5 with a full bar. At 50 of 100 the phase is 2 and the bar 0.5, and at
// 16 they are 0 and 0.16. These numbers fit the whole part of 5 * health / maxHealth: 2.5 gives 2
// and 0.8 gives 0.
TEST(BreakableTest, BossPhaseAndLifeBarFollowHealth) {
    GameWorld world;
    Breakable* boss = release(world, BreakableType::Boss, 100, BonusType::Star);
    // The destroyed boss leaves the scene within 0.3 s, and the scene's reference goes with it.
    // This one keeps the object valid for the getParent check.
    engine::RefPtr<Breakable> keep(boss);
    EXPECT_FALSE(boss->damage(50));
    EXPECT_EQ(boss->phase, 2);
    EXPECT_FLOAT_EQ(boss->lifeBar->getScaleX(), 0.5f);
    EXPECT_FALSE(boss->damage(34));
    EXPECT_EQ(boss->phase, 0);
    EXPECT_FLOAT_EQ(boss->lifeBar->getScaleX(), 0.16f);

    Breakable* enemy = release(world, BreakableType::EnemyShip, 4);
    EXPECT_FALSE(enemy->damage(1));
    EXPECT_FLOAT_EQ(enemy->lifeBar->getScaleX(), 0.75f);

    EXPECT_TRUE(boss->damage(100000));
    // The body goes off in the same call as the fatal hit, while the node may stay a little
    // longer, so a dying boss causes no more contacts.
    EXPECT_FALSE(boss->getBody()->isEnabled());
    std::vector<engine::ParticleSystem*> blasts = explosions(world);
    ASSERT_EQ(blasts.size(), 1u);
    // The boss burst has twice the particles and twice the start size of the ordinary one, 260 and
    // 40 against 130 and 20, and its particles do not shrink.
    EXPECT_EQ(blasts[0]->getTotalParticles(), 260);
    EXPECT_EQ(blasts[0]->getDefinition().startSize, 40.0f);
    EXPECT_EQ(blasts[0]->getDefinition().endSize, 40.0f);
    EXPECT_EQ(blasts[0]->getPosition(), boss->getPosition());
    EXPECT_EQ(blasts[0]->getLocalZOrder(), 0);
    world.step(0.3);
    EXPECT_EQ(boss->getParent(), nullptr);
    // The boss was created with a star, yet its death drops nothing.
    EXPECT_TRUE(world.all<Bonus>(tagBonus).empty());
}

// Follows one large asteroid through two splits: 1 becomes 2 asteroids, then 4 meteoroids, then 4
// stars. The pickup is handed down at each split and appears only when a meteoroid dies, so the
// middle stages must show none.
TEST(BreakableTest, AsteroidsSplitAndOnlyTheMeteoroidsDropThePickup) {
    GameWorld world;
    Breakable* xl =
        release(world, BreakableType::AsteroidXl, 3, BonusType::Star, ColorType::Sand, {360.0f, 900.0f});
    ASSERT_TRUE(xl->damage(3));
    EXPECT_TRUE(world.all<Bonus>(tagBonus).empty());

    std::vector<Breakable*> asteroids;
    for (Breakable* b : world.all<Breakable>(tagBreakable)) {
        // The type is checked as well as the tag, because the destroyed parent may still be in the
        // scene under the same tag.
        if (b->type == BreakableType::Asteroid) {
            asteroids.push_back(b);
        }
    }
    ASSERT_EQ(asteroids.size(), 2u);
    const float expectedX[2] = {0.55f, 0.45f};
    for (size_t i = 0; i < 2; ++i) {
        Breakable* a = asteroids[i];
        // Fragments get the health their parent started with, 3, and not the 0 it had left.
        EXPECT_EQ(a->health, 3);
        EXPECT_EQ(a->bonus, BonusType::Star);
        EXPECT_EQ(a->color, ColorType::Sand);
        EXPECT_EQ(a->score, 180);
        EXPECT_EQ(a->getLocalZOrder(), 1);
        EXPECT_TRUE(a->getBody()->isEnabled());
        // The parent stood at 360 / 720 = 0.5 of the width, and its fragments start 0.05 to either
        // side. Their order in the scene, right before left, is part of the check.
        EXPECT_NEAR(a->getNormalizedPosition().x, expectedX[i], 1e-5f);
        EXPECT_NEAR(a->getNormalizedPosition().y, 900.0f / 1280.0f, 1e-5f);
    }
    // The fragments fade in for 0.1 s, then drift 0.3 of the width apart while falling a screen.
    world.step(1.1);
    // After the 0.1 s fade, 1 s of drift is half the way. The first fragment starts at 396 and has
    // 216 - 36 = 180 left to go, so it should be near 396 + 90 = 486. The second has fallen half a
    // screen, from 900 to 260.
    EXPECT_NEAR(asteroids[0]->getPositionX(), 360.0f + 0.05f * 720.0f + 0.5f * (0.3f * 720.0f - 36.0f), 2.0f);
    EXPECT_NEAR(asteroids[1]->getPositionY(), 900.0f - 0.5f * 1280.0f, 8.0f);

    for (Breakable* a : asteroids) {
        EXPECT_TRUE(a->damage(3));
    }
    EXPECT_TRUE(world.all<Bonus>(tagBonus).empty());
    std::vector<Breakable*> meteoroids;
    for (Breakable* b : world.all<Breakable>(tagBreakable)) {
        if (b->type == BreakableType::Meteoroid) {
            meteoroids.push_back(b);
        }
    }
    ASSERT_EQ(meteoroids.size(), 4u);
    for (Breakable* m : meteoroids) {
        EXPECT_EQ(m->health, 3);
        EXPECT_EQ(m->bonus, BonusType::Star);
        EXPECT_TRUE(m->damage(3));
    }
    std::vector<Bonus*> stars = world.all<Bonus>(tagBonus);
    ASSERT_EQ(stars.size(), 4u);
    for (Bonus* star : stars) {
        EXPECT_EQ(star->type, BonusType::Star);
        EXPECT_EQ(star->getLocalZOrder(), 1);
        EXPECT_NEAR(GameWorld::body(star)->getVelocity().y, -200.0f, 1e-4f);
    }
}

// A destroyed breakable can still be hit before its node is gone. Only the first fatal hit may
// return true, drop the pickup or split the rock, otherwise the pickup and the fragments would be
// doubled.
TEST(BreakableTest, ASecondHitOnADestroyedBreakableScoresNothing) {
    GameWorld world;
    Breakable* b = release(world, BreakableType::Ufo1, 1, BonusType::Points500);
    EXPECT_TRUE(b->damage(1));
    EXPECT_FALSE(b->damage(1));
    EXPECT_EQ(world.all<Bonus>(tagBonus).size(), 1u);
    // Damage 5 against health 2 is an overkill, and it still gives one split: 2 meteoroids, not 4.
    Breakable* rock = release(world, BreakableType::Asteroid, 2);
    EXPECT_TRUE(rock->damage(5));
    EXPECT_FALSE(rock->damage(5));
    int meteoroids = 0;
    for (Breakable* f : world.all<Breakable>(tagBreakable)) {
        meteoroids += f->type == BreakableType::Meteoroid;
    }
    EXPECT_EQ(meteoroids, 2);
}

// The burst takes the place of the pickup, so the star this spike carries must never appear.
TEST(BreakableTest, SpikeBurstsIntoThreeShotsAndNeverDropsItsPickup) {
    GameWorld world;
    Breakable* spike =
        release(world, BreakableType::Spike, 1, BonusType::Star, ColorType::None, {360.0f, 640.0f});
    ASSERT_TRUE(spike->damage(1));
    std::vector<MissileUfo*> shots = world.all<MissileUfo>(tagEnemyShot);
    ASSERT_EQ(shots.size(), 3u);
    const float rotations[3] = {90.0f, 120.0f, 60.0f};
    // Each velocity is the shot's rotation at speed 260, with y turned downwards: 120 degrees
    // gives x = 260 * cos 120 = -130 and y = -260 * sin 120 = -225.17.
    const engine::Vec2 velocities[3] = {{0.0f, -260.0f}, {-130.0f, -225.17f}, {130.0f, -225.17f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shots[i]->getRotation(), rotations[i]);
        EXPECT_EQ(shots[i]->getLocalZOrder(), 2);
        EXPECT_NEAR(shots[i]->getPositionX(), 360.0f, 1e-3f);
        EXPECT_NEAR(shots[i]->getPositionY(), 640.0f, 1e-3f);
        EXPECT_NEAR(GameWorld::body(shots[i])->getVelocity().x, velocities[i].x, 0.05f);
        EXPECT_NEAR(GameWorld::body(shots[i])->getVelocity().y, velocities[i].y, 0.05f);
        EXPECT_EQ(GameWorld::body(shots[i])->getContactTestBitmask(), 272u);
    }
    EXPECT_TRUE(world.all<Bonus>(tagBonus).empty());

    // This spike has no parent, so there is no scene to put shots into. The hit must still destroy
    // it, and the count stays at the 3 from before. With no scene to own it, the reference here
    // keeps it alive.
    engine::RefPtr<Breakable> loose(
        Breakable::create(BreakableType::Spike, 1, BonusType::None, nullptr, ColorType::None));
    EXPECT_TRUE(loose->damage(1));
    EXPECT_EQ(world.all<MissileUfo>(tagEnemyShot).size(), 3u);
}

// Both the burst and the pickup must use the carrier's place at its death. 180 of 720 and 320 of
// 1280 are both 0.25, so the pickup's normalized position is easy to check.
TEST(BreakableTest, PickupFallsFromWhereItsCarrierDied) {
    GameWorld world;
    Breakable* duck =
        release(world, BreakableType::Duck, 1, BonusType::Shield, ColorType::None, {180.0f, 320.0f});
    ASSERT_TRUE(duck->damage(2));
    // The ordinary burst, in the breakable's current colour, fading to transparent.
    std::vector<engine::ParticleSystem*> blasts = explosions(world);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->getTotalParticles(), 130);
    EXPECT_EQ(blasts[0]->getDefinition().startSize, 20.0f);
    EXPECT_EQ(blasts[0]->getDefinition().startColor.a, 1.0f);
    EXPECT_EQ(blasts[0]->getDefinition().endColor.a, 0.0f);
    EXPECT_EQ(blasts[0]->getSpeed(), 180.0f);
    std::vector<Bonus*> pickups = world.all<Bonus>(tagBonus);
    ASSERT_EQ(pickups.size(), 1u);
    Bonus* shield = pickups.front();
    EXPECT_EQ(shield->type, BonusType::Shield);
    EXPECT_NEAR(shield->getNormalizedPosition().x, 0.25f, 1e-6f);
    EXPECT_NEAR(shield->getNormalizedPosition().y, 0.25f, 1e-6f);
    engine::PhysicsBody* body = GameWorld::body(shield);
    EXPECT_FLOAT_EQ(body->getShape()->getRadius(), 25.0f);
    EXPECT_EQ(body->getCategoryBitmask(), 64u);
    // 18 is 2 + 16, the two categories a pickup reports touching.
    EXPECT_EQ(body->getContactTestBitmask(), 18u);
    EXPECT_TRUE(body->isDynamic());
    world.step(0.5);
    // Half a second at the falling speed of 200 is 100 units. The tolerance of 4 leaves room for
    // the simulation's steps, while x must not move at all.
    EXPECT_NEAR(shield->getPositionY(), 320.0f - 100.0f, 4.0f);
    EXPECT_NEAR(shield->getPositionX(), 180.0f, 1e-3f);
}

} // namespace

/*
 * Checks how ships, their shots, the shield, the turbo and the bomb behave over simulated time.
 * Each test builds its own GameWorld, so no state passes from one to the next; it calls a method
 * on a ship, missile or bomb, steps the world, and reads the node's fields, children or physics
 * body. Time moves only when the world is stepped, so values read straight after a call are those
 * the call itself set. Timed behaviour is often pinned from two sides, by one check shortly before
 * the expected moment and one shortly after it.
 */
#include "src/game/Ship.h"
#include "engine/base/RefPtr.h"
#include "engine/particles/ParticleSystem.h"
#include "src/game/Bomb.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameTables.h"
#include "src/game/Missile.h"
#include "tests/game/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace gametables;

namespace {

/// The engine's contact rule: a pair is reported when each body's category meets the other's
/// contact-test bits. Checked on the bodies themselves, not on numbers copied from the tables.
bool meet(const engine::PhysicsBody* a, const engine::PhysicsBody* b) {
    // Both directions are needed. A body with contact-test mask 9 (8 + 1) looks for category 8,
    // but the pair counts only if the body of category 8 also has the first one's category in its
    // own mask.
    return (a->getCategoryBitmask() & b->getContactTestBitmask()) != 0 &&
           (b->getCategoryBitmask() & a->getContactTestBitmask()) != 0;
}

/// Clockwise degrees of a velocity, -90 straight up: where a shot turned to its flight points.
float headingOf(const engine::Vec2& v) {
    // atan2 counts counterclockwise from the x axis, so the sign is flipped to get clockwise
    // degrees: (0, 1) gives 90 and becomes -90, while (1, 0) stays 0.
    return -std::atan2(v.y, v.x) * 180.0f / 3.14159265f;
}

TEST(ShipTest, FireSpawnsTheShotsOfEachKind) {
    struct FireCase {
        WeaponType weapon;
        size_t shots;
        bool spins;
    };
    const FireCase cases[] = {
        {WeaponType::MachineGun, 1, false},
        {WeaponType::ThreeWay, 3, false},
        {WeaponType::Tank, 1, false},
        {WeaponType::Boomerang, 1, true},
    };
    // Indexed by the weapon's number. The measurements are copied out of the loop because each
    // round's world, with its shots, is gone before the kinds are compared.
    float radius[4] = {}, scale[4] = {};
    for (const FireCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.weapon));
        GameWorld world;
        Ship* ship = world.addShip(c.weapon);
        // Serves only to supply a real breakable's body for meet(), so the masks under test are
        // the ones the game sets.
        Breakable* target =
            Breakable::create(BreakableType::Meteoroid, 1, BonusType::None, nullptr, ColorType::None);
        ASSERT_NE(target, nullptr);
        world.scene->addChild(target);
        ship->fire();
        std::vector<Missile*> shots = world.all<Missile>(tagMissile);
        ASSERT_EQ(shots.size(), c.shots);
        const float speed = GameWorld::body(shots.front())->getVelocity().length();
        EXPECT_GT(speed, 0.0f);
        for (size_t i = 0; i < shots.size(); ++i) {
            SCOPED_TRACE(i);
            engine::PhysicsBody* body = GameWorld::body(shots[i]);
            ASSERT_NE(body, nullptr);
            // Every shot leaves the ship at one speed, upwards, and meets what it must break.
            EXPECT_NEAR(body->getVelocity().length(), speed, 0.05f);
            EXPECT_GT(body->getVelocity().y, 0.0f);
            // Exact equality holds because no time has been stepped since fire().
            EXPECT_EQ(shots[i]->getPosition(), ship->getPosition());
            EXPECT_EQ(shots[i]->weapon, c.weapon);
            EXPECT_TRUE(meet(body, GameWorld::body(target)));
            EXPECT_FALSE(meet(body, ship->getBody()));
            // With no collision bits the shot shares none with another body's category; its hits
            // rest on the contact-test bits that meet() checks.
            EXPECT_EQ(body->getCollisionBitmask(), 0u);
            EXPECT_GT(body->getShape()->getRadius(), 0.0f);
        }
        if (c.shots == 3) {
            // The middle shot flies straight, the outer two fan out mirrored.
            const engine::Vec2 left = GameWorld::body(shots[0])->getVelocity();
            const engine::Vec2 mid = GameWorld::body(shots[1])->getVelocity();
            const engine::Vec2 right = GameWorld::body(shots[2])->getVelocity();
            EXPECT_NEAR(mid.x, 0.0f, 1e-3f);
            // Without this bound three shots flying straight up would pass the mirror checks too,
            // since 0 equals -0.
            EXPECT_LT(left.x, -1.0f);
            EXPECT_NEAR(left.x, -right.x, 0.05f);
            EXPECT_NEAR(left.y, right.y, 0.05f);
        } else {
            EXPECT_NEAR(GameWorld::body(shots.front())->getVelocity().x, 0.0f, 1e-3f);
        }
        // A straight shot is turned to where it flies and keeps that; the boomerang spins instead.
        const float rotationAtLaunch = shots.front()->getRotation();
        world.step(0.15);
        if (c.spins) {
            EXPECT_EQ(rotationAtLaunch, 0.0f);
            // More than 90 degrees in 0.15 seconds means a spin faster than 600 degrees per
            // second.
            EXPECT_GT(shots.front()->getRotation(), 90.0f);
        } else {
            // The rotation was taken before the step and the velocity after it, so this also fails
            // if a straight shot changes course in flight.
            EXPECT_NEAR(rotationAtLaunch, headingOf(GameWorld::body(shots.front())->getVelocity()), 0.05f);
            EXPECT_EQ(shots.front()->getRotation(), rotationAtLaunch);
        }
        radius[static_cast<int>(c.weapon)] = GameWorld::body(shots.front())->getShape()->getRadius();
        scale[static_cast<int>(c.weapon)] = shots.front()->getScale();
    }
    // The tank's shells are the heavy ones: drawn larger, and hitting wider, than the machine gun's.
    EXPECT_GT(scale[static_cast<int>(WeaponType::Tank)], scale[static_cast<int>(WeaponType::MachineGun)]);
    EXPECT_GT(radius[static_cast<int>(WeaponType::Tank)], radius[static_cast<int>(WeaponType::MachineGun)]);
}

TEST(ShipTest, ShipWithoutParentFiresNothingAndUnknownKindIsRefused) {
    GameWorld world;
    // The ship has no parent to keep it alive, so the RefPtr holds it for the length of the test.
    engine::RefPtr<Ship> loose(Ship::create(WeaponType::ThreeWay));
    ASSERT_TRUE(loose);
    loose->fire();
    EXPECT_TRUE(world.all<Missile>(tagMissile).empty());
    // Kinds 0 to 3 exist, so 4 and -1 are the nearest numbers outside the range at either end.
    EXPECT_EQ(Ship::create(static_cast<WeaponType>(4)), nullptr);
    EXPECT_EQ(Ship::create(static_cast<WeaponType>(-1)), nullptr);
    EXPECT_EQ(Missile::create(static_cast<WeaponType>(7)), nullptr);
}

TEST(ShipTest, CreationPlacesTheShipAndItsBody) {
    GameWorld world;
    Ship* ship = world.addShip(WeaponType::Boomerang);
    EXPECT_EQ(ship->getTag(), tagShip);
    // In the middle across, resting low in the field; a turbo climbs to the field's middle and the
    // return is the way back down.
    EXPECT_NEAR(ship->getPositionX(), GameWorld::width / 2, 1e-3f);
    EXPECT_NEAR(ship->getPositionY(), ship->restY, 1e-3f);
    EXPECT_GT(ship->restY, 0.0f);
    EXPECT_LT(ship->restY, GameWorld::height / 4);
    EXPECT_NEAR(ship->turboY, GameWorld::height / 2, 1e-3f);
    // turboReturn is a distance and not a height. With a field 1280 high, turboY is 640 and restY
    // lies between 0 and 320, so turboReturn is negative, between -640 and -320.
    EXPECT_NEAR(ship->turboReturn, ship->restY - ship->turboY, 1e-3f);
    EXPECT_FALSE(ship->shielded);
    EXPECT_EQ(ship->turboEffect, nullptr);
    engine::PhysicsBody* body = ship->getBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isDynamic());
    EXPECT_FALSE(body->isGravityEnabled());
    // The body lies within the ship's picture, and meets what may hit it or be picked up.
    const engine::Size picture = ship->getContentSize();
    // The circle's diameter must be more than half the picture's shorter side and no more than its
    // longer one: for a picture of 80 by 100 the radius would have to lie above 20 and at most at
    // 50.
    EXPECT_GT(body->getShape()->getRadius(), std::min(picture.width, picture.height) / 4);
    EXPECT_LE(2 * body->getShape()->getRadius(), std::max(picture.width, picture.height));
    Breakable* rock =
        Breakable::create(BreakableType::Meteoroid, 1, BonusType::None, nullptr, ColorType::None);
    ASSERT_NE(rock, nullptr);
    world.scene->addChild(rock);
    EXPECT_TRUE(meet(body, GameWorld::body(rock)));
    Bonus* bonus = Bonus::create(BonusType::Shield);
    ASSERT_NE(bonus, nullptr);
    world.scene->addChild(bonus);
    EXPECT_TRUE(meet(body, GameWorld::body(bonus)));
}

TEST(ShipTest, ShieldIsAddedOnceAndItsRemovalAlwaysBursts) {
    GameWorld world;
    Ship* ship = world.addShip();
    // Counts direct children only; the comparison yields 0 or 1 and is added as a number.
    auto countTag = [&](int tag) {
        int n = 0;
        for (engine::Node* child : ship->getChildren()) {
            n += child->getTag() == tag;
        }
        return n;
    };

    ship->addShield();
    ship->addShield();
    EXPECT_TRUE(ship->shielded);
    EXPECT_EQ(countTag(tagShieldPulse), 1);
    EXPECT_EQ(countTag(tagShieldRing), 1);
    // The total is checked beside the two tags, so a second addShield() that left some other child
    // behind would show up here.
    EXPECT_EQ(ship->getChildrenCount(), 2u);
    world.step(0.4);
    EXPECT_NEAR(ship->getChildByTag(tagShieldPulse)->getScale(), 1.7f, 0.01f);
    EXPECT_NEAR(ship->getChildByTag(tagShieldRing)->getScale(), 2.0f, 0.02f);

    ship->removeShield();
    EXPECT_FALSE(ship->shielded);
    EXPECT_EQ(countTag(tagShieldPulse), 0);
    EXPECT_EQ(countTag(tagShieldRing), 0);
    // The one child left is the burst, since both shield images are gone at once. It removes
    // itself within the next 0.25 seconds.
    ASSERT_EQ(ship->getChildrenCount(), 1u);
    world.step(0.25);
    EXPECT_EQ(ship->getChildrenCount(), 0u);

    // Without a shield the burst still plays.
    ship->removeShield();
    EXPECT_FALSE(ship->shielded);
    EXPECT_EQ(ship->getChildrenCount(), 1u);
    world.step(0.25);
    EXPECT_EQ(ship->getChildrenCount(), 0u);
}

TEST(ShipTest, ContactMaskFollowsExplodeResAndActivate) {
    GameWorld world;
    Ship* ship = world.addShip();
    engine::PhysicsBody* body = ship->getBody();

    struct Step {
        // A pointer to a member function, so that one loop can drive the ship through its states
        // by table.
        void (Ship::*call)();
        uint32_t mask;
        uint8_t opacity;
        float scale;
    };
    // The order matters, as each step starts from the state the last one left. Mask 108 is 64 + 32
    // + 8 + 4, and 4 alone remains while the ship is inactive. explode() leaves the ship at
    // opacity 0 and scale 2; res() restores both but not the mask, so a ship that has come back
    // needs activate() before its full mask returns.
    const std::vector<Step> steps = {
        {&Ship::deactivate, 4u, 255, 1.0f}, {&Ship::activate, 108u, 255, 1.0f}, {&Ship::explode, 4u, 0, 2.0f},
        {&Ship::res, 4u, 255, 1.0f},        {&Ship::activate, 108u, 255, 1.0f},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        (ship->*steps[i].call)();
        // Opacity and scale are read after a quarter second, when the changes begun by the call
        // must have finished.
        world.step(0.25);
        EXPECT_EQ(body->getContactTestBitmask(), steps[i].mask);
        EXPECT_EQ(ship->getOpacity(), steps[i].opacity);
        EXPECT_NEAR(ship->getScale(), steps[i].scale, 1e-3f);
    }
    // The ship is never removed by its explosion.
    EXPECT_EQ(ship->getParent(), world.scene);
    // Its burst: 300 particles in the ship's cyan, left in the scene until they have faded.
    engine::ParticleSystem* blast = nullptr;
    // Keeps the first particle system met; for other children the cast gives null and the search
    // goes on.
    for (engine::Node* child : world.scene->getChildren()) {
        blast = blast ? blast : dynamic_cast<engine::ParticleSystem*>(child);
    }
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->getTotalParticles(), 300);
    EXPECT_EQ(blast->getPosition(), ship->getPosition());
    EXPECT_TRUE(blast->isAutoRemoveOnFinish());
    // Colours are stored as fractions from 0 to 1, so 90 of 255 is held as about 0.353.
    const engine::Color4F& cyan = blast->getDefinition().startColor;
    EXPECT_NEAR(cyan.r * 255.0f, 90.0f, 1e-3f);
    EXPECT_NEAR(cyan.g * 255.0f, 255.0f, 1e-3f);
    EXPECT_NEAR(cyan.b * 255.0f, 241.0f, 1e-3f);
}

TEST(ShipTest, HomingShotConvergesOnAStillTargetAndKeepsSpinning) {
    GameWorld world;
    Ship* ship = world.addShip(WeaponType::Boomerang);
    // Made directly and not through fire(), so that the shot can start far from the ship, at (100,
    // 1100). A heading of -90 is straight up, hence the velocity of +800 in y below.
    Missile* shot = Missile::create(WeaponType::Boomerang);
    shot->shoot_boomerang(-90.0f, {100.0f, 1100.0f});
    world.scene->addChild(shot, 2);
    world.frames(1);

    // Without a target the velocity is kept.
    shot->update_direction(0.02f);
    EXPECT_NEAR(GameWorld::body(shot)->getVelocity().y, 800.0f, 1e-3f);

    shot->follow(ship);
    EXPECT_EQ(shot->target, ship);
    // 25 is 16 + 8 + 1.
    EXPECT_EQ(GameWorld::body(shot)->getContactTestBitmask(), 25u);

    // Gives the shot time to turn round before measuring. From then on it closes in at full speed:
    // 800 points per second for 0.5 seconds is the 400 expected below.
    world.step(0.05);
    float start = shot->getPosition().distance(ship->getPosition());
    world.step(0.5);
    float later = shot->getPosition().distance(ship->getPosition());
    EXPECT_NEAR(start - later, 400.0f, 1.0f);
    engine::Vec2 v = GameWorld::body(shot)->getVelocity();
    EXPECT_NEAR(v.length(), 800.0f, 1e-2f);
    engine::Vec2 towards = (ship->getPosition() - shot->getPosition()).getNormalized();
    // The dot product of two unit vectors is the cosine of the angle between them; 0.999 allows
    // about 2.6 degrees.
    EXPECT_GT(v.getNormalized().dot(towards), 0.999f);

    float rotation = shot->getRotation();
    // At 800 points per second this covers more than the rest of the way, so the shot has arrived.
    // The 16 points below are 800 times a homing step of 0.02 seconds.
    world.step(1.0);
    EXPECT_NE(shot->getRotation(), rotation);
    // Arrived: it stays within one homing step (16 points) of the target.
    EXPECT_LE(shot->getPosition().distance(ship->getPosition()), 16.5f);
}

TEST(ShipTest, BombBlastGrowsBlinksAndGoes) {
    GameWorld world;
    Bomb* bomb = Bomb::create();
    ASSERT_NE(bomb, nullptr);
    world.scene->addChild(bomb, 0);
    // The normalized position is the point divided by the field's size: 180 / 720 is 0.25 and 640
    // / 1280 is 0.5.
    bomb->explode({180.0f, 640.0f});
    EXPECT_EQ(bomb->getTag(), 128);
    EXPECT_EQ(bomb->getOpacity(), 190);
    EXPECT_NEAR(bomb->getNormalizedPosition().x, 0.25f, 1e-6f);
    EXPECT_NEAR(bomb->getNormalizedPosition().y, 0.5f, 1e-6f);
    engine::PhysicsBody* body = GameWorld::body(bomb);
    EXPECT_EQ(body->getCategoryBitmask(), 128u);
    EXPECT_EQ(body->getContactTestBitmask(), 9u);
    EXPECT_FLOAT_EQ(body->getShape()->getRadius(), 13.0f);
    world.step(0.1);
    EXPECT_NEAR(bomb->getScale(), 5.0f, 1e-3f);
    world.step(0.22);
    // By 0.32 seconds the bomb has taken itself out of the scene, so it is looked up by tag and
    // the old pointer is no longer used.
    EXPECT_TRUE(world.all<Bomb>(tagBomb).empty());
}

} // namespace

namespace {

/// Seconds until the ship's height stops changing, sampled frame by frame.
double climbTime(GameWorld& world, Ship* ship, float targetY) {
    // Stops within 0.01 of targetY, so the caller must pass the height the ship is heading for.
    // The cap of 3 seconds lets a ship that fails to arrive fail the caller's comparison instead
    // of looping forever. The result grows in whole frames, which is why callers allow a frame or
    // more of tolerance.
    double t = 0.0;
    while (std::fabs(ship->getPositionY() - targetY) > 1e-2f && t < 3.0) {
        world.frames(1);
        t += GameWorld::frame;
    }
    return t;
}

TEST(ShipTest, TurboClimbsFromRestOrFromPartWayBack) {
    GameWorld world;
    Ship* ship = world.addShip(WeaponType::Tank);
    world.frames(1);

    ship->startTurboEffect();
    ASSERT_NE(ship->turboEffect, nullptr);
    EXPECT_EQ(ship->turboEffect->getParent(), ship);
    EXPECT_NEAR(climbTime(world, ship, ship->turboY), 0.8, 1.5 * GameWorld::frame);

    // A second start while the effect still emits changes nothing.
    engine::Node* effect = ship->turboEffect;
    ship->startTurboEffect();
    EXPECT_EQ(ship->turboEffect, effect);
    world.step(0.2);
    EXPECT_NEAR(ship->getPositionY(), ship->turboY, 1e-3f);

    // Halfway back down, a new turbo climbs again in half the time.
    ship->stopTurboEffect();
    EXPECT_NE(ship->getActionByTag(tagShipReturn), nullptr);
    // The return takes 0.8 seconds, like the climb, so 0.4 seconds brings the ship to the middle
    // of its way. The effect pointer stays set until the ship is back at rest.
    world.step(0.4);
    EXPECT_NEAR(ship->getPositionY(), (ship->restY + ship->turboY) / 2.0f, 2.0f);
    EXPECT_NE(ship->turboEffect, nullptr);
    // Starting during the return has to cancel the return action, or the two movements would pull
    // the ship in opposite directions. The climb keeps its speed, so half the way takes half of
    // 0.8 seconds.
    ship->startTurboEffect();
    EXPECT_EQ(ship->getActionByTag(tagShipReturn), nullptr);
    ASSERT_NE(ship->turboEffect, nullptr);
    EXPECT_TRUE(ship->turboEffect->isActive());
    EXPECT_NEAR(climbTime(world, ship, ship->turboY), 0.4, 2.5 * GameWorld::frame);

    // Back at rest the effect is gone and the ship can be hit again.
    ship->stopTurboEffect();
    // 0.75 and then 0.85 seconds lie on either side of the 0.8 second return: the effect is still
    // there at the first and cleared at the second.
    world.step(0.75);
    EXPECT_NE(ship->turboEffect, nullptr);
    world.step(0.1);
    EXPECT_EQ(ship->turboEffect, nullptr);
    EXPECT_NEAR(ship->getPositionY(), ship->restY, 1e-2f);
}

TEST(ShipTest, PauseShipFreezesTheEffectAndShieldImages) {
    GameWorld world;
    Ship* ship = world.addShip();
    ship->addShield();
    ship->startTurboEffect();
    ship->pauseShip();
    EXPECT_TRUE(ship->turboEffect->isPaused());
    EXPECT_TRUE(ship->getChildByTag(tagShieldPulse)->isPaused());
    EXPECT_TRUE(ship->getChildByTag(tagShieldRing)->isPaused());
    float scale = ship->getChildByTag(tagShieldPulse)->getScale();
    world.step(0.2);
    // Exact equality, because a paused image must not move at all. The check after resumeShip()
    // proves that the pulse was still in motion and had not simply ended.
    EXPECT_EQ(ship->getChildByTag(tagShieldPulse)->getScale(), scale);
    ship->resumeShip();
    EXPECT_FALSE(ship->turboEffect->isPaused());
    EXPECT_FALSE(ship->getChildByTag(tagShieldRing)->isPaused());
    world.step(0.2);
    EXPECT_NE(ship->getChildByTag(tagShieldPulse)->getScale(), scale);
}

} // namespace

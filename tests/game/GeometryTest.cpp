/*
 * Checks the movement formulas and the game tables as plain functions, with no scene, clock or
 * ship. Positions go in as screen fractions or points and the results are compared with values
 * worked out by hand for a 720 x 1280 screen. The table tests concentrate on indexes at and past
 * the ends.
 */
#include "src/game/GameTables.h"
#include "src/game/Movement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gametables;

namespace {

// Size first, then the visible origin.
const movement::Frame portrait{{720.0f, 1280.0f}, {0.0f, 0.0f}};

TEST(GeometryTest, AimedLineHeadsThroughTheShipToOneAndAHalfTimesItsDistance) {
    // The start is (360, 1408). The ship lies 1177.6 below it, and 1.5 times that is 1766.4, so
    // the line ends at 1408 - 1766.4 = -358.4.
    engine::Vec2 target = movement::aimedTarget(portrait, 0.5f, 1.1f, {360.0f, 230.4f});
    EXPECT_NEAR(target.x, 360.0f, 1e-3f);
    EXPECT_NEAR(target.y, -358.4f, 1e-3f);

    // A shifted visible origin moves the start, not the ship.
    const movement::Frame shifted{{720.0f, 1280.0f}, {10.0f, 20.0f}};
    // Without the shift the target is (0, 1280 - 1.5 * 1280) = (0, -640); adding the origin gives
    // (10, -620).
    engine::Vec2 moved = movement::aimedTarget(shifted, 0.0f, 1.0f, {0.0f, 0.0f});
    EXPECT_NEAR(moved.x, 10.0f, 1e-3f);
    EXPECT_NEAR(moved.y, -620.0f, 1e-3f);
}

TEST(GeometryTest, VelocitiesAlongClockwiseAngles) {
    struct Case {
        float degrees;
        float speed;
        float x, y;
    };
    // The expected vector is (cos a, -sin a) times the speed, so -90 points up. For 120 degrees at
    // 260 that is (-130, -225.2).
    const std::vector<Case> cases = {
        {-90.0f, 800.0f, 0.0f, 800.0f}, {-100.0f, 800.0f, -138.9f, 787.8f}, {-80.0f, 800.0f, 138.9f, 787.8f},
        {90.0f, 260.0f, 0.0f, -260.0f}, {120.0f, 260.0f, -130.0f, -225.2f}, {60.0f, 260.0f, 130.0f, -225.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        engine::Vec2 v = movement::velocityAtAngle(c.degrees, c.speed);
        EXPECT_NEAR(v.x, c.x, 0.05f);
        EXPECT_NEAR(v.y, c.y, 0.05f);
    }
    // Equal points give no direction, and the answer must be a zero vector, not a division by zero
    // length.
    EXPECT_EQ(movement::velocityTowards({5.0f, 5.0f}, {5.0f, 5.0f}, 260.0f), engine::Vec2{});
}

TEST(GeometryTest, TurboClimbAndFollowDurations) {
    EXPECT_NEAR(movement::turboClimbDuration(230.4f, 230.4f, 640.0f, 0.8f), 0.8f, 1e-6f);
    // The time shrinks with the remaining climb: 0.8 * (640 - 435.2) / (640 - 230.4) = 0.4. Past
    // the top it is zero, never negative.
    EXPECT_NEAR(movement::turboClimbDuration(435.2f, 230.4f, 640.0f, 0.8f), 0.4f, 1e-6f);
    EXPECT_EQ(movement::turboClimbDuration(700.0f, 230.4f, 640.0f, 0.8f), 0.0f);
    EXPECT_NEAR(movement::followDuration(360.0f, 360.0f, 720.0f), 0.01f, 1e-6f);
    // Distance over width plus 0.01 s, so even a zero distance has a positive duration.
    EXPECT_NEAR(movement::followDuration(0.0f, 720.0f, 720.0f), 1.01f, 1e-6f);
}

TEST(GeometryTest, TablesAnswerSafelyOutsideTheirRange) {
    EXPECT_EQ(breakableInfo(static_cast<BreakableType>(12)), nullptr);
    EXPECT_EQ(breakableInfo(static_cast<BreakableType>(-1)), nullptr);
    EXPECT_EQ(weaponInfo(static_cast<WeaponType>(4)), nullptr);
    EXPECT_EQ(bonusImage(BonusType::None), nullptr);
    EXPECT_EQ(bonusImage(static_cast<BonusType>(-3)), nullptr);
    // Rainbow is a valid colour type without one fixed colour, so callers must handle null for it
    // too.
    EXPECT_EQ(fixedColor(static_cast<int>(ColorType::Rainbow)), nullptr);
    EXPECT_EQ(fixedColor(-1), nullptr);
    ASSERT_NE(fixedColor(22), nullptr);
    EXPECT_EQ(*fixedColor(22), (engine::Color3B{200, 0, 184}));
}

TEST(GeometryTest, BossPhaseFromHealth) {
    struct Case {
        int health, maxHealth, phase;
    };
    // Phases run from 5 at full health down to 0. With a maximum of 100 the last step lies between
    // 17 and 16, and a maximum of zero must give phase 0.
    const std::vector<Case> cases = {{100, 100, 5}, {50, 100, 2}, {16, 100, 0},
                                     {17, 100, 1},  {1, 1, 3},    {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        EXPECT_EQ(bossPhaseFor(c.health, c.maxHealth), c.phase);
    }
    EXPECT_EQ(bossPhase(5).dropIntervalSeconds, 0.45f);
    EXPECT_EQ(bossPhase(0).zigzagLegSeconds, 0.5f);
    EXPECT_EQ(bossPhase(0).droppedHealth, 0);
    // An index past the last phase still gets a usable entry.
    EXPECT_EQ(bossPhase(9).droppedColor, ColorType::Green);
}

} // namespace

#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "tests/game/GameSceneTestFixture.h"

#include <vector>

using namespace gamescenetest;

namespace {

// Held steering (arrow keys, a gamepad) moves the ship each step as a drag of rate x step would.
TEST_F(GameSceneTest, HeldSteeringMovesTheShipLikeADragOfTheSameLengthEachStep) {
    struct Case {
        int swipe;
        float rate;
        int steps;
    };
    const Case cases[] = {{0, 450.0f, 3}, {2, -300.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swipe);
        engine::Settings::getInstance()->setIntegerForKey("swipe", c.swipe);
        ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
        frames(1);
        const float before = game->ship->getPositionX();
        engine::Director::getInstance()->handleSteering(c.rate);
        frames(c.steps);
        engine::Director::getInstance()->handleSteering(0.0f);
        frames(2);
        const float perStep = c.rate / 60.0f * game->swipeSpeed * 540.0f;
        EXPECT_NEAR(game->ship->getPositionX() - before, perStep * c.steps, 1e-2f);
    }
}

// Keys and sticks: a tap is a small fixed step, a hold accelerates to a top speed a player can
// follow (a screen width in about 1.2 s at the first swipe setting), the setting scales both.
TEST_F(GameSceneTest, ATapIsASmallStepAndAHoldAcceleratesToAFollowableTopSpeed) {
    engine::Director* director = engine::Director::getInstance();
    for (int swipe = 0; swipe <= 2; ++swipe) {
        SCOPED_TRACE(swipe);
        engine::Settings::getInstance()->setIntegerForKey("swipe", swipe);
        ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
        frames(1);
        const float scale = game->swipeSpeed * 540.0f;

        // A press and release between two steps, the shortest tap there is, still moves one step.
        float before = game->ship->getPositionX();
        director->handleSteeringInput(-1.0f);
        director->handleSteeringInput(0.0f);
        frames(3);
        const float tap = before - game->ship->getPositionX();
        EXPECT_NEAR(tap, PlayField::steeringFeel.tapDrag * scale, 1e-3f);
        EXPECT_GE(tap, 4.0f);
        EXPECT_LE(tap, 12.0f) << "a quarter of a ship at most";

        // A tenth of a second moves a few steps' worth, well under a ship's width at the default.
        before = game->ship->getPositionX();
        director->handleSteeringInput(1.0f);
        frames(6);
        director->handleSteeringInput(0.0f);
        frames(1);
        const float tenth = game->ship->getPositionX() - before;
        EXPECT_GT(tenth, tap);
        EXPECT_LT(tenth, 30.0f * (1 + swipe));

        // Held, from the right edge: faster and faster, then steady at the top speed.
        director->handleSteeringInput(1.0f);
        frames(90);
        director->handleSteeringInput(-1.0f);
        std::vector<float> perStep;
        for (int i = 0; i < 30; ++i) {
            const float x = game->ship->getPositionX();
            frames(1);
            perStep.push_back(x - game->ship->getPositionX());
        }
        director->handleSteeringInput(0.0f);
        frames(1);
        EXPECT_LT(perStep[1], perStep[5]);
        EXPECT_LT(perStep[5], perStep[15]);
        const float top = PlayField::steeringFeel.topRate / 60.0f * scale;
        EXPECT_NEAR(perStep[29], top, 1e-3f);
        if (swipe == 0) {
            EXPECT_NEAR(540.0f / (top * 60.0f), 1.2f, 0.05f) << "seconds per screen width";
        }
    }
}

} // namespace

#include "engine/platform/Director.h"
#include "engine/platform/Settings.h"
#include "tests/game/GameSceneTestFixture.h"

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

} // namespace

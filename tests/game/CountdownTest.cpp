/*
 * Drives the countdown through simulated seconds and checks its label, its remaining count and the
 * event it sends at the end. The fixture puts a countdown into a running scene and counts the
 * events, and the tests only advance time and look.
 */
#include "src/game/Countdown.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        harness.run(scene);
        countdown = Countdown::create();
        ASSERT_NE(countdown, nullptr);
        scene->addChild(countdown);
        listener = engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            "EventCountdown", [this](engine::EventCustom*) { ++events; });
    }
    // The callback captures the fixture, so it must leave the shared dispatcher before the fixture
    // is destroyed.
    void TearDown() override {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
    }

    testsupport::EngineHarness harness;
    engine::Scene* scene = nullptr;
    Countdown* countdown = nullptr;
    engine::EventListenerCustom* listener = nullptr;
    int events = 0;
};

TEST_F(CountdownTest, ShowsNineToZeroThenSignalsElevenSecondsAfterItStarted) {
    EXPECT_EQ(countdown->getTag(), 112);
    ASSERT_NE(countdown->countLabel, nullptr);
    // Starting 0.05 s short of the first tick puts each look in the loop just before the next one:
    // 9 is read at 1.95 s and 0 at 10.95 s. The event then falls at 11 s, inside the last 0.1 s
    // step.
    harness.stepSeconds(0.95);
    EXPECT_FALSE(countdown->countLabel->isVisible());
    for (int shown = 9; shown >= 0; --shown) {
        harness.stepSeconds(1.0);
        EXPECT_TRUE(countdown->countLabel->isVisible());
        EXPECT_EQ(countdown->countLabel->getString(), std::to_string(shown));
        EXPECT_EQ(countdown->remaining, shown);
    }
    EXPECT_EQ(events, 0);
    harness.stepSeconds(0.1);
    EXPECT_EQ(events, 1);
    harness.stepSeconds(5.0);
    EXPECT_EQ(events, 1);
}

// Ticks at 1, 2 and 3 s leave 7. After the restart seven ticks lead down to 0 and the eighth
// signals, so 8.1 s are enough.
TEST_F(CountdownTest, StoppedItNeverSignalsAndStartedAgainItCarriesOn) {
    harness.stepSeconds(3.05);
    EXPECT_EQ(countdown->remaining, 7);
    countdown->stopTick();
    harness.stepSeconds(30.0);
    EXPECT_EQ(countdown->remaining, 7);
    EXPECT_EQ(events, 0);
    countdown->startTick();
    harness.stepSeconds(8.1);
    EXPECT_EQ(events, 1);
}

} // namespace

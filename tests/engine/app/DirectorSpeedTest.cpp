#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

// The window loop hands the director real seconds; a speed factor turns them into more or fewer
// fixed steps, with the per-frame cap growing so a fast run keeps its pace.
TEST(DirectorSpeedTest, AdvanceRunsSpeedTimesTheOwedStepsAndResetRestoresRealTime) {
    testsupport::EngineHarness harness;
    harness.run(Scene::create());
    Director* director = Director::getInstance();
    struct Case {
        double speed;
        double seconds;
        uint64_t steps;
    };
    for (const Case c :
         {Case{1.0, 1.0 / 60, 1}, Case{4.0, 1.0 / 60, 4}, Case{16.0, 1.0 / 60, 16}, Case{0.5, 1.0 / 60, 0},
          Case{0.5, 1.0 / 60, 1}, Case{100.0, 1.0 / 60, 16}, Case{16.0, 1.0, 64}}) {
        director->setSpeed(c.speed);
        const uint64_t before = director->getTotalFrames();
        director->advance(c.seconds);
        EXPECT_EQ(director->getTotalFrames() - before, c.steps) << c.speed << " x " << c.seconds;
    }
    EXPECT_DOUBLE_EQ(director->getSpeed(), 16.0) << "clamped to the top of the range";
    director->reset();
    EXPECT_DOUBLE_EQ(director->getSpeed(), 1.0);
}

} // namespace

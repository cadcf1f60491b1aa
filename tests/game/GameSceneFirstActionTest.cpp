// A game whose playback starts further on: what the level designer's --from-action starts.

#include "tests/game/GameSceneTestFixture.h"

using namespace gamescenetest;

namespace {

Act control(ActionType type, const std::string& name, uint8_t count, uint8_t value = 0, uint8_t skip = 0) {
    Act a;
    a.type = type;
    a.variable = name;
    a.count = count;
    a.value = value;
    a.skip = skip;
    return a;
}

using FirstActionTest = GameSceneTest;

// A draw, a loop of three passes around a slow release and the action to start at.
std::vector<Act> loopedLevel() {
    return {control(ActionType::RandomVariable, "v", 50),
            control(ActionType::LoopBegin, "", 3),
            ufo(10.0f),
            ufo(0.7f),
            control(ActionType::LoopEnd, "", 0),
            noop(1000.0f)};
}

TEST_F(FirstActionTest, StartsAtTheActionWithTheLoopOpenAndTheVariableDrawn) {
    designer.firstAction = 3;
    ASSERT_NE(start(loopedLevel(), 6), nullptr);
    EXPECT_EQ(game->current_action, 3);
    ASSERT_EQ(game->walker.variables.count("v"), 1u);
    EXPECT_GE(game->walker.variables.at("v"), 0);
    EXPECT_LT(game->walker.variables.at("v"), 50);
    ASSERT_EQ(game->walker.loops.depth(), 1u);
    EXPECT_EQ(game->walker.loops.innermost().start, 1u);
    EXPECT_EQ(game->walker.loops.innermost().count, 3u);
    EXPECT_EQ(game->walker.loops.innermost().pass, 1u);

    // Nothing before the start is released; the first release waits for the start's own wait.
    step(0.6);
    EXPECT_EQ(breakables(), 0);
    step(0.2);
    EXPECT_EQ(breakables(), 1);
    // The loop still makes its three passes: two more of both releases.
    step(21.5);
    EXPECT_EQ(breakables(), 5);
    EXPECT_EQ(game->walker.loops.depth(), 0u);
    EXPECT_EQ(game->current_action, 5);
}

TEST_F(FirstActionTest, AStartInsideASkippedStretchBeginsWhereTheSkipLands) {
    designer.firstAction = 2;
    // "u" is never set, so the skip jumps over actions 1 and 2.
    ASSERT_NE(start({control(ActionType::SkipUnlessEqual, "u", 0, 1, 2), ufo(0.0f), ufo(0.0f), ufo(0.5f),
                     noop(1000.0f)},
                    5),
              nullptr);
    EXPECT_EQ(game->current_action, 3);
    step(0.6);
    EXPECT_EQ(breakables(), 1);
}

} // namespace

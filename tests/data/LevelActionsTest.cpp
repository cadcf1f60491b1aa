/*
 * Checks loop bookkeeping and the storing of random variables for level actions. loopEnd() either
 * moves the index back to the innermost loop's begin and returns true, or closes that loop and
 * returns false.
 */
#include "src/data/LevelActions.h"

#include <gtest/gtest.h>

namespace {

/// Plays a LoopBegin at `begin` and its LoopEnd until the loop closes; the passes played.
int passesOf(unsigned count) {
    LevelLoops loops;
    constexpr int begin = 4;
    loops.loopBegin(begin, count);
    // Starts at 1 because the body has already played once when the first LoopEnd is reached.
    int passes = 1;
    for (int index = 9; loops.loopEnd(index); index = 9) {
        EXPECT_EQ(index, begin);
        ++passes;
        // Lies above the largest tested count, 255, so a loop that never closes fails the test
        // instead of hanging it.
        if (passes > 300) {
            break;
        }
    }
    EXPECT_EQ(loops.depth(), 0u);
    return passes;
}

TEST(LevelActionsTest, ALoopPlaysItsCountOfPassesAndACountOfZeroOrOnePlaysOnce) {
    const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {255, 255}};
    for (const auto& [count, passes] : cases) {
        EXPECT_EQ(passesOf(count), passes) << count;
    }
}

TEST(LevelActionsTest, ALoopEndClosesTheInnermostLoopAndOneWithoutALoopDoesNothing) {
    LevelLoops loops;
    int index = 7;
    EXPECT_FALSE(loops.loopEnd(index));
    EXPECT_EQ(index, 7);
    loops.loopBegin(1, 2);
    loops.loopBegin(3, 1);
    EXPECT_FALSE(loops.loopEnd(index));
    ASSERT_EQ(loops.depth(), 1u);
    EXPECT_TRUE(loops.loopEnd(index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(loops.innermost().pass, 2u);
}

// A repeated draw moves on by one and wraps at the count: 2 of 3 while holding 2 stores 0. With a
// count of 1 the value has to repeat.
TEST(LevelActionsTest, ARandomVariableNeverTakesTheValueItHoldsTwiceInARow) {
    struct Case {
        int drawn;
        int count;
        int held; // -1: the variable holds nothing yet
        int stored;
    };
    const Case cases[] = {
        {0, 3, -1, 0}, {2, 3, 1, 2}, {2, 3, 2, 0}, {1, 3, 1, 2},
        {0, 1, 0, 0},  {0, 0, 0, 1}, {0, 0, 1, 0}, {3, 3, -1, 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, int> variables;
        if (c.held >= 0) {
            variables["v"] = c.held;
        }
        EXPECT_EQ(storeRandomVariable(variables, "v", c.drawn, c.count), c.stored)
            << c.drawn << " of " << c.count << " holding " << c.held;
        EXPECT_EQ(variables.at("v"), c.stored);
    }
}

} // namespace

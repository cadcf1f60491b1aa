/*
 * Builds a level of eight actions in memory and checks the order, times and results with which
 * LevelWalker goes through it. SetUp serializes the actions into a FlatBuffers buffer that the
 * fixture holds, and walk() records each callback of the walker as a Visit, so a whole run
 * compares with one list. A walker keeps its variables and open loops between calls, so each run
 * here takes a new one.
 */
#include "src/data/LevelWalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelnarok::fbs;
using Kind = LevelStep::Kind;

namespace {

struct Visit {
    int index;
    double time;
    Kind kind;
    int value;
};

bool operator==(const Visit& a, const Visit& b) {
    return a.index == b.index && a.time == b.time && a.kind == b.kind && a.value == b.value;
}

std::ostream& operator<<(std::ostream& out, const Visit& v) {
    return out << "{" << v.index << " at " << v.time << ": kind " << static_cast<int>(v.kind) << ", " << v.value
               << "}";
}

// A draw, a skip of one release, a loop of two passes, a LoopEnd with no loop, a last release.
class LevelWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each action is finished before the vector of offsets is begun, since FlatBuffers cannot
        // nest one object inside another under construction.
        auto add = [this](float wait, ActionType type, const char* variable = nullptr, uint8_t value = 0,
                          uint8_t count = 0, uint8_t skip = 0) {
            offsets.push_back(CreateActionDirect(builder, wait, type, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0,
                                                 BreakableType::Meteoroid, 1, BonusType::None, ColorType::None,
                                                 false, 0, variable, value, count, skip));
        };
        add(1, ActionType::RandomVariable, "v", 0, 2);
        add(0, ActionType::SkipUnlessEqual, "v", 1, 0, 1);
        add(5, ActionType::Line);
        add(1, ActionType::LoopBegin, nullptr, 0, 2);
        add(2, ActionType::Line);
        add(0, ActionType::LoopEnd);
        add(1, ActionType::LoopEnd);
        add(3, ActionType::Line);
        // The root is a bare vector, not a table, so GetRoot must name the same vector type.
        builder.Finish(builder.CreateVector(offsets));
        actions = flatbuffers::GetRoot<flatbuffers::Vector<flatbuffers::Offset<Action>>>(builder.GetBufferPointer());
    }

    std::vector<Visit> walk(LevelWalker& walker, int from, double start, int stop, long maxSteps = 1000) {
        std::vector<Visit> visits;
        last = walker.walk(*actions, from, start, stop, maxSteps,
                           [&visits](int index, double time, const Action&, const LevelStep& step) {
                               visits.push_back({index, time, step.kind, step.value});
                           });
        return visits;
    }

    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Action>> offsets;
    // Points into the builder's memory: valid only while the builder lives and is not written to
    // again.
    const flatbuffers::Vector<flatbuffers::Offset<Action>>* actions = nullptr;
    double last = 0.0;
};

TEST_F(LevelWalkerTest, WalksSkipsAndLoopsAsTheGamePlaysThemWithTheWaitsOfWhatPlays) {
    LevelWalker walker;
    // The start of 1 is the time of action 0, whose own wait is not added. The draw gives 0 where
    // the skip asks for 1, so action 2 is passed over with its wait of 5 and action 3 comes at 1 +
    // 1 = 2. The passes put action 4 at 2 + 2 = 4 and 4 + 2 = 6; the last two come at 6 + 1 = 7
    // and 7 + 3 = 10.
    const std::vector<Visit> expected{
        {0, 1, Kind::Draw, 0},      {1, 1, Kind::Skip, 0},      {3, 2, Kind::LoopOpen, 2},
        {4, 4, Kind::Release, 0},   {5, 4, Kind::LoopAgain, 1}, {4, 6, Kind::Release, 0},
        {5, 6, Kind::LoopDone, 2},  {6, 7, Kind::LoopUnopened, 0}, {7, 10, Kind::Release, 0},
    };
    EXPECT_EQ(walk(walker, 0, 1.0, 8), expected);
    EXPECT_EQ(last, 10.0);
    EXPECT_FALSE(walker.truncated);
    EXPECT_EQ(walker.loops.depth(), 0u);
}

TEST_F(LevelWalkerTest, StopsAtItsStopOrItsBudgetAndTheGameDrawsItsOwnValues) {
    LevelWalker walker;
    // The action at `from` plays even when the stop is not past it, as the game ends a level.
    EXPECT_EQ(walk(walker, 3, 0.0, 3).size(), 1u);
    // The one visit was the LoopBegin, so its loop is still open.
    EXPECT_EQ(walker.loops.depth(), 1u);

    LevelWalker budget;
    EXPECT_EQ(walk(budget, 0, 0.0, 8, 4).size(), 4u);
    EXPECT_TRUE(budget.truncated);

    // A draw of 1 makes the skip's variable equal: the release after it plays.
    LevelWalker game;
    int index = 0;
    // The caller supplies the draw: count is 2, so this one returns 1.
    EXPECT_EQ(game.play(*actions->Get(0), index, [](int count) { return count - 1; }).value, 1);
    index = 1;
    const LevelStep step = game.play(*actions->Get(1), index, [](int) { return 0; });
    EXPECT_EQ(step.kind, Kind::NoSkip);
    // Without a skip the index stays on the action played; the caller moves it on.
    EXPECT_EQ(index, 1);
    index = 2;
    EXPECT_EQ(game.play(*actions->Get(2), index, [](int) { return 0; }).kind, Kind::Release);
}

} // namespace

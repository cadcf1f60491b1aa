#include "engine/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Scheduler;

constexpr float step = 1.0f / 60.0f;
int targetA, targetB;

void stepFor(Scheduler& s, int frames) {
    for (int i = 0; i < frames; ++i) {
        s.update(step);
    }
}

TEST(Scheduler, OnceTimerFiresAtItsDelayInScaledTime) {
    struct Case {
        float scale;
        int framesBefore; // frames after which it must not have fired yet
        int framesAt;     // frames after which it has fired
    };
    // 1.0 s at scale 2 is 30 frames of 1/60 s; at 0.5 it is 120.
    for (const Case c : {Case{1.0f, 59, 60}, Case{2.0f, 29, 30}, Case{0.5f, 119, 120}}) {
        Scheduler s;
        s.setTimeScale(c.scale);
        int calls = 0;
        s.schedule([&](float) { ++calls; }, &targetA, 0.0f, 0, 1.0f, false, "once");
        stepFor(s, c.framesBefore);
        EXPECT_EQ(calls, 0) << "scale " << c.scale;
        stepFor(s, c.framesAt - c.framesBefore);
        EXPECT_EQ(calls, 1) << "scale " << c.scale;
        stepFor(s, 200);
        EXPECT_EQ(calls, 1) << "a once timer fires once";
        EXPECT_FALSE(s.isScheduled("once", &targetA));
    }
}

TEST(Scheduler, RepeatingTimerCatchesUpWhenAStepSpansSeveralIntervals) {
    Scheduler s;
    s.setTimeScale(2.0f);
    std::vector<float> calls;
    s.schedule([&](float dt) { calls.push_back(dt); }, &targetA, 0.02f, false, "fast");
    // Each frame is 1/30 s of scaled time: the second frame crosses two intervals (0.04, 0.06).
    stepFor(s, 1);
    EXPECT_EQ(calls.size(), 1u);
    stepFor(s, 1);
    EXPECT_EQ(calls.size(), 3u);
    // 60 frames at scale 2 are 2.0 s: 100 intervals of 0.02 s.
    stepFor(s, 58);
    EXPECT_EQ(calls.size(), 100u);
    for (float dt : calls) {
        EXPECT_FLOAT_EQ(dt, 0.02f);
    }
}

TEST(Scheduler, AnIntervalFarBelowAFrameIsCappedPerStepInsteadOfHoldingTheStep) {
    // Below the scheduler's rounding the backlog never shrank and update() never returned; just
    // above it, one step ran millions of calls. Either way a step now makes at most 100 calls,
    // drops the rest of its backlog and the timer keeps running.
    for (const float interval : {1e-9f, 2e-5f, 1e-4f}) {
        Scheduler s;
        int calls = 0;
        s.schedule([&](float) { ++calls; }, &targetA, interval, false, "tiny");
        s.update(step);
        EXPECT_EQ(calls, 100) << interval;
        s.update(step);
        EXPECT_EQ(calls, 200) << interval;
        EXPECT_TRUE(s.isScheduled("tiny", &targetA));
    }
    // An interval the cap does not reach still catches up exactly: 1/60 s holds 83 of 0.0002 s.
    Scheduler s;
    int calls = 0;
    s.schedule([&](float) { ++calls; }, &targetA, 0.0002f, false, "fast");
    s.update(step);
    EXPECT_EQ(calls, 83);
}

TEST(Scheduler, AllTimersShareOneCatchUpAllowancePerStep) {
    // 20 enemy ships firing every 1e-38 s once made 2,000 calls a step (26 s of wall time per game
    // second). Every timer still fires once a step; the catch-up beyond that is shared: 1,000 calls.
    Scheduler s;
    int targets[20];
    std::vector<int> calls(20, 0);
    for (int i = 0; i < 20; ++i) {
        s.schedule([&calls, i](float) { ++calls[static_cast<size_t>(i)]; }, &targets[i], 1e-38f, false, "fire");
    }
    for (int stepIndex = 1; stepIndex <= 3; ++stepIndex) {
        s.update(step);
        int total = 0;
        for (int i = 0; i < 20; ++i) {
            EXPECT_GE(calls[static_cast<size_t>(i)], stepIndex) << "timer " << i << " missed a step";
            total += calls[static_cast<size_t>(i)];
        }
        EXPECT_EQ(total, stepIndex * (20 + 1000));
    }
}

TEST(Scheduler, RepeatCountAndDelay) {
    Scheduler s;
    std::vector<int> frames;
    int frame = 0;
    // First call after the 0.5 s delay, then two more every 0.25 s: at 30, 45 and 60 frames.
    s.schedule([&](float) { frames.push_back(frame); }, &targetA, 0.25f, 2, 0.5f, false, "r");
    for (frame = 1; frame <= 120; ++frame) {
        s.update(step);
    }
    EXPECT_EQ(frames, (std::vector<int>{30, 45, 60}));
}

TEST(Scheduler, ReschedulingARunningTimerRestartsItWithNewValues) {
    Scheduler s;
    int calls = 0;
    s.schedule([&](float) { ++calls; }, &targetA, 1.0f, false, "t");
    stepFor(s, 50);
    // Restart with a 0.5 s interval: the 50 frames already run count for nothing.
    s.schedule([&](float) { calls += 10; }, &targetA, 0.5f, false, "t");
    stepFor(s, 29);
    EXPECT_EQ(calls, 0);
    stepFor(s, 1);
    EXPECT_EQ(calls, 10);
}

TEST(Scheduler, PauseFreezesTimersAndUpdatesAndResumeKeepsTheRemainingTime) {
    Scheduler s;
    int timerCalls = 0, updates = 0;
    s.schedule([&](float) { ++timerCalls; }, &targetA, 0.0f, 0, 1.0f, false, "once");
    s.scheduleUpdate(&targetA, 0, false, [&](float) { ++updates; });
    stepFor(s, 40);
    s.pauseTarget(&targetA);
    stepFor(s, 500);
    EXPECT_EQ(timerCalls, 0);
    EXPECT_EQ(updates, 40);
    s.resumeTarget(&targetA);
    stepFor(s, 19);
    EXPECT_EQ(timerCalls, 0);
    stepFor(s, 1);
    EXPECT_EQ(timerCalls, 1);
    EXPECT_EQ(updates, 60);
}

TEST(Scheduler, UpdatesRunByPriorityThenOrderOfScheduling) {
    Scheduler s;
    std::vector<char> order;
    int c;
    s.scheduleUpdate(&targetA, 5, false, [&](float) { order.push_back('a'); });
    s.scheduleUpdate(&targetB, -1, false, [&](float) { order.push_back('b'); });
    s.scheduleUpdate(&c, 5, false, [&](float) { order.push_back('c'); });
    s.update(step);
    EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'c'}));
}

TEST(Scheduler, CallbacksMayUnscheduleThemselvesAndOthers) {
    Scheduler s;
    int aCalls = 0, bCalls = 0, lateCalls = 0;
    s.schedule(
        [&](float) {
            ++aCalls;
            s.unschedule("a", &targetA);
            s.unscheduleAllForTarget(&targetB);
            // Added during the update: first runs on the next one.
            s.schedule([&](float) { ++lateCalls; }, &targetA, 0.0f, false, "late");
        },
        &targetA, 0.0f, false, "a");
    s.schedule([&](float) { ++bCalls; }, &targetB, 0.0f, false, "b");
    s.update(step);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 0);
    EXPECT_EQ(lateCalls, 0);
    s.update(step);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(lateCalls, 1);
}

} // namespace

namespace {
/// Unschedules another target when destroyed, as a freed node does from its destructor.
struct UnscheduleOnDestroy {
    Scheduler* scheduler;
    void* other;
    ~UnscheduleOnDestroy() { scheduler->unscheduleAllForTarget(other); }
};

TEST(Scheduler, DroppingACallbackThatUnschedulesMoreIsSafe) {
    Scheduler s;
    int otherCalls = 0;
    for (int i = 0; i < 4; ++i) {
        s.schedule([&](float) { ++otherCalls; }, &targetB, 0.0f, false, "b" + std::to_string(i));
    }
    auto guard = std::make_shared<UnscheduleOnDestroy>(UnscheduleOnDestroy{&s, &targetB});
    s.schedule([guard](float) {}, &targetA, 0.0f, false, "a");
    guard.reset();
    s.unscheduleAllForTarget(&targetA); // frees the lambda, whose capture unschedules targetB
    s.update(step);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_FALSE(s.isScheduled("b0", &targetB));
}
} // namespace

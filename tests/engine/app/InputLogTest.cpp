#include "engine/app/InputLog.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace engine;
using Kind = InputRecord::Kind;

Director* director() {
    return Director::getInstance();
}

/// Listens to everything the dispatcher delivers and writes it down with the step it came in.
/// Releasing Enter fades to a new scene, so a scene change (and its cancelled touches) follows
/// from the input alone.
struct Transcript {
    std::vector<std::string> lines;

    void note(const std::string& what) {
        lines.push_back(std::to_string(director()->getTotalFrames()) + " " + what);
    }

    void listen() {
        // A game's feel for held keys, so that they steer.
        director()->setSteeringFeel({5.0f, 110.0f, 417.0f, 0.4f});
        auto* touch = EventListenerTouchOneByOne::create();
        auto line = [this](const char* phase, Touch* t) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s %d %.3f %.3f d%.3f", phase, t->getId(), t->getLocation().x,
                          t->getLocation().y, t->getDelta().x);
            note(buf);
        };
        touch->onTouchBegan = [line](Touch* t, Event*) {
            line("began", t);
            return true;
        };
        touch->onTouchMoved = [line](Touch* t, Event*) { line("moved", t); };
        touch->onTouchEnded = [line](Touch* t, Event*) { line("ended", t); };
        touch->onTouchCancelled = [line](Touch* t, Event*) { line("cancelled", t); };
        director()->getEventDispatcher()->addEventListenerWithFixedPriority(touch, 1);

        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode k, Event*) {
            note("pressed " + std::to_string(static_cast<int>(k)));
        };
        keys->onKeyReleased = [this](KeyCode k, Event*) {
            note("released " + std::to_string(static_cast<int>(k)));
            if (k == KeyCode::Enter) {
                director()->replaceScene(Scene::create(), 0.5f);
            }
        };
        director()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);

        director()->getEventDispatcher()->addCustomEventListener(
            Director::steeringEventName, [this](EventCustom* e) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "steer %.4f", static_cast<const Vec2*>(e->getUserData())->x);
                note(buf);
            });
    }
};

/// Live input given before the step after `step`.
struct Cue {
    uint64_t step;
    std::function<void(testsupport::EngineHarness&)> act;
};

const std::vector<Cue>& session() {
    static const std::vector<Cue> cues = {
        {0,
         [](auto& h) {
             h.touchBegan({100, 200}, 0);
         }},
        {0,
         [](auto& h) {
             h.touchMoved({50, 50}, 7);
         }}, // never began: ignored
        {2,
         [](auto& h) {
             h.touchMoved({110.25f, 200}, 0);
         }},
        {2, [](auto&) { director()->handleSteering(450.0f); }},
        {3, [](auto& h) { h.key(KeyCode::Back); }},
        {5, [](auto&) { director()->handleSteering(0.0f); }},
        {5,
         [](auto& h) {
             h.touchBegan({300, 300}, 1);
         }},
        {6,
         [](auto& h) {
             h.touchMoved({90, 200}, 0);
         }},
        {6,
         [](auto& h) {
             h.touchBegan({95, 210}, 0);
         }},                                         // began again: the old touch is cancelled
        {8, [](auto& h) { h.key(KeyCode::Enter); }}, // fade: both touches cancelled
        {10,
         [](auto& h) {
             h.touchMoved({10, 10}, 1);
         }}, // during the fade: ignored
        {12, [](auto&) { director()->handleSteering(-300.0f); }},
        {20, [](auto&) { director()->handleSteeringInput(1.0f); }},
        {20, [](auto&) { director()->handleSteeringInput(0.0f); }}, // a tap between two steps
        {30, [](auto&) { director()->handleSteeringInput(-0.5f); }},
        {40, [](auto&) { director()->handleSteeringInput(0.0f); }},
        {45,
         [](auto& h) {
             h.touchBegan({20, 30}, 2);
         }},
        {46,
         [](auto& h) {
             h.touchEnded({25, 30}, 2);
         }},
        {46, [](auto&) { director()->handleSteering(0.0f); }},
    };
    return cues;
}

constexpr uint64_t sessionSteps = 60;

/// Runs the session live (or, with `playback`, from the log while the live cues still arrive and
/// must be ignored) and returns what the listeners heard.
std::vector<std::string> runSession(const InputLog* playback, InputLog* recorded) {
    testsupport::EngineHarness harness;
    Transcript transcript;
    transcript.listen();
    // A bot giving input from inside steps, as an autopilot does.
    static int bot;
    director()->getScheduler()->scheduleUpdate(&bot, 0, false, [](float) {
        switch (director()->getTotalFrames()) {
        case 50:
            director()->handleTouch(EventTouch::Phase::Began, 5, {200, 200});
            break;
        case 51:
            director()->handleTouch(EventTouch::Phase::Ended, 5, {200, 200});
            director()->handleSteering(60.0f);
            break;
        case 53:
            director()->handleSteering(0.0f);
            break;
        }
    });
    harness.run(Scene::create());
    if (playback) {
        EXPECT_TRUE(director()->startPlayback(*playback));
    } else {
        director()->startRecording();
    }
    std::size_t next = 0;
    const auto& cues = session();
    for (uint64_t step = 0; step < sessionSteps; ++step) {
        while (next < cues.size() && cues[next].step == step) {
            cues[next++].act(harness);
        }
        harness.stepFrames(1);
    }
    if (recorded) {
        *recorded = director()->getRecordedInput();
    }
    return transcript.lines;
}

TEST(InputLogTest, RecordsEveryAcceptedInputWithTheStepItArrivedAfter) {
    InputLog log;
    runSession(nullptr, &log);
    const float up = 200.0f;
    const std::vector<InputRecord> expected = {
        {0, Kind::TouchBegan, 0, 100, up},
        {2, Kind::TouchMoved, 0, 110.25f, up},
        {2, Kind::Steering, 0, 450, 0},
        {3, Kind::KeyPressed, static_cast<int>(KeyCode::Back), 0, 0},
        {3, Kind::KeyReleased, static_cast<int>(KeyCode::Back), 0, 0},
        {5, Kind::Steering, 0, 0, 0},
        {5, Kind::TouchBegan, 1, 300, 300},
        {6, Kind::TouchMoved, 0, 90, up},
        {6, Kind::TouchBegan, 0, 95, 210},
        {8, Kind::KeyPressed, static_cast<int>(KeyCode::Enter), 0, 0},
        {8, Kind::KeyReleased, static_cast<int>(KeyCode::Enter), 0, 0},
        {12, Kind::Steering, 0, -300, 0},
        {20, Kind::HeldSteering, 0, 1, 0},
        {20, Kind::HeldSteering, 0, 0, 0},
        {30, Kind::HeldSteering, 0, -0.5f, 0},
        {40, Kind::HeldSteering, 0, 0, 0},
        {45, Kind::TouchBegan, 2, 20, 30},
        {46, Kind::TouchEnded, 2, 25, 30},
        {46, Kind::Steering, 0, 0, 0},
        // Given during the step after it: held back to the start of the next one.
        {51, Kind::TouchBegan, 5, 200, 200},
        {52, Kind::TouchEnded, 5, 200, 200},
        {52, Kind::Steering, 0, 60, 0},
        {54, Kind::Steering, 0, 0, 0},
    };
    EXPECT_EQ(log.getRecords(), expected);
}

TEST(InputLogTest, PlayingTheLogIntoAFreshDirectorDispatchesTheSameSequence) {
    InputLog log;
    const std::vector<std::string> live = runSession(nullptr, &log);
    const std::vector<std::string> replayed = runSession(&log, nullptr);
    EXPECT_EQ(replayed, live);

    // The fade swallowed the moved touch and held the steering back until it ended; the
    // duplicate began cancelled the old touch first.
    auto has = [&](const std::string& line) {
        return std::find(live.begin(), live.end(), line) != live.end();
    };
    EXPECT_TRUE(has("6 cancelled 0 95.000 210.000 d5.000"));
    EXPECT_TRUE(has("8 cancelled 1 300.000 300.000 d0.000"));
    EXPECT_TRUE(has("8 cancelled 0 95.000 210.000 d0.000"));
    EXPECT_FALSE(has("10 moved 1 10.000 10.000 d-290.000"));
    EXPECT_TRUE(has("2 steer 7.5000"));
    EXPECT_TRUE(has("4 steer 7.5000"));
    EXPECT_FALSE(has("5 steer 7.5000"));
    EXPECT_FALSE(has("20 steer -5.0000"));
    EXPECT_TRUE(has("45 steer -5.0000"));
    EXPECT_FALSE(has("46 steer -5.0000"));
    EXPECT_TRUE(has("51 began 5 200.000 200.000 d0.000"));
    EXPECT_TRUE(has("52 ended 5 200.000 200.000 d0.000"));
    EXPECT_TRUE(has("52 steer 1.0000"));
    EXPECT_TRUE(has("53 steer 1.0000"));
    EXPECT_FALSE(has("54 steer 1.0000"));
}

TEST(InputLogTest, PlaybackIgnoresLiveInputAndReportsWhenItIsDone) {
    testsupport::EngineHarness harness;
    Transcript transcript;
    transcript.listen();
    harness.run(Scene::create());
    InputLog log({{3, Kind::KeyReleased, static_cast<int>(KeyCode::Back), 0, 0}});
    ASSERT_TRUE(director()->startPlayback(log));
    harness.stepFrames(2);
    harness.key(KeyCode::Space);
    director()->handleSteering(100.0f);
    harness.stepFrames(1);
    EXPECT_TRUE(transcript.lines.empty());
    EXPECT_FALSE(director()->isPlaybackFinished());
    harness.stepFrames(1);
    EXPECT_EQ(transcript.lines, std::vector<std::string>{"3 released 6"});
    EXPECT_TRUE(director()->isPlaybackFinished());
    director()->stopPlayback();
    harness.key(KeyCode::Space);
    EXPECT_EQ(transcript.lines.back(), "4 released 9");
}

/// A game whose pause handler answers true only while no menu of its own is open, run live (its
/// pauses recorded) or from `playback` while the same live reports still arrive; the steps at
/// which it paused.
std::vector<uint64_t> runPlatformPauses(const InputLog* playback, InputLog* recorded) {
    testsupport::EngineHarness harness;
    std::vector<uint64_t> paused;
    static bool menuOpen;
    menuOpen = true;
    director()->setPlatformPauseHandler([&paused] {
        if (menuOpen) {
            return false;
        }
        menuOpen = true;
        paused.push_back(director()->getTotalFrames());
        return true;
    });
    // A report arriving during a step waits for the start of the next one, as a touch does.
    static int inStep;
    director()->getScheduler()->scheduleUpdate(&inStep, 0, false, [](float) {
        if (director()->getTotalFrames() == 8) {
            director()->handlePlatformPause();
        }
    });
    harness.run(Scene::create());
    if (playback) {
        EXPECT_TRUE(director()->startPlayback(*playback));
    } else {
        director()->startRecording();
    }
    for (uint64_t step = 0; step < 12; ++step) {
        menuOpen = menuOpen && step != 4 && step != 7;
        if (step == 3 || step == 5 || step == 6) {
            director()->handlePlatformPause();
        }
        harness.stepFrames(1);
    }
    if (recorded) {
        *recorded = director()->getRecordedInput();
    }
    return paused;
}

TEST(InputLogTest, OnlyAPauseTheGameTookIsRecordedAndPlaybackTakesItAtItsStep) {
    InputLog log;
    const std::vector<uint64_t> live = runPlatformPauses(nullptr, &log);
    // 3 and 6 found a menu open; the report given during step 8 was handled before step 9.
    EXPECT_EQ(live, (std::vector<uint64_t>{5, 9}));
    EXPECT_EQ(log.getRecords(),
              (std::vector<InputRecord>{{5, Kind::PlatformPause, 0, 0, 0}, {9, Kind::PlatformPause, 0, 0, 0}}));
    EXPECT_EQ(runPlatformPauses(&log, nullptr), live);
    // Playing an empty log, the live reports are ignored: nothing pauses.
    const InputLog none;
    EXPECT_TRUE(runPlatformPauses(&none, nullptr).empty());
}

TEST(InputLogTest, RefusesALogWhoseStepsGoBack) {
    testsupport::EngineHarness harness;
    InputLog log({{5, Kind::TouchBegan, 0, 1, 1}, {4, Kind::TouchEnded, 0, 1, 1}});
    EXPECT_FALSE(log.isOrdered());
    EXPECT_FALSE(director()->startPlayback(log));
    EXPECT_FALSE(director()->isPlayingBack());
}

} // namespace

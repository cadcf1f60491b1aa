/*
 * Records a short scripted game to a file, replays it and compares what the game heard, drew and
 * counted in both runs. `runGame` builds a fresh engine, lets its callback start the session,
 * steps through a boot, calls `gameStarting` and then steps the game, collecting the results in a
 * `GameRun`. The session, the settings and the config are singletons that outlive an engine
 * harness, so state can pass from one run to the next, and the fixture resets them around each
 * test. The second test covers the refusals: nothing recorded, foreign assets and an absent file.
 */
#include "src/app/ReplaySession.h"

#include "engine/base/Random.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "src/data/Config.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

engine::Director* director() {
    return engine::Director::getInstance();
}

class ReplaySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReplaySession::getInstance()->reset();
        Config::getInstance()->reopen();
    }
    void TearDown() override {
        ReplaySession::getInstance()->reset();
        // A run can leave 2 in the stored swipe setting, so it goes back to 0 before the config is
        // reopened; otherwise a later test would start with this one's choice.
        engine::Settings::getInstance()->setIntegerForKey("swipe", 0);
        Config::getInstance()->reopen();
    }
};

/// Touches and steering as the game sees them, with steps counted from the game's start, and the
/// first random draw of the game.
struct GameRun {
    // The step count comes first in an entry: "3 moved 130" is a move to x 130, heard when three
    // game steps were done.
    std::vector<std::string> heard;
    int bootTouches = 0;
    uint32_t firstDraw = 0;
    // -1 means that no swipe setting was stored when the game started.
    int swipe = -1;
    int stars = 0;
    // The director's total, boot steps included: 5 + 12 gives 17 for the recorded run.
    uint64_t frames = 0;
};

// Runs `bootSteps` of boot (a touch in each), starts the game, then with `live` gives touches and
// steering between steps, for up to `gameSteps` steps or until the director ends. `begin` starts
// the session once the director is fresh.
GameRun runGame(
    uint64_t bootSteps, uint64_t gameSteps, bool live, const std::function<void()>& begin,
    const std::function<void()>& end = [] {}) {
    testsupport::EngineHarness harness;
    begin();
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();
    GameRun run;
    ReplaySession* session = ReplaySession::getInstance();
    // Before the game starts an event is only counted, since the step numbers in the log begin at
    // the start.
    auto note = [&](const std::string& what) {
        if (!session->hasGameStarted()) {
            ++run.bootTouches;
            return;
        }
        run.heard.push_back(std::to_string(session->getGameSteps()) + " " + what);
    };
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        note("began " + std::to_string(static_cast<int>(t->getLocation().x)));
        return true;
    };
    touch->onTouchMoved = [&](engine::Touch* t, engine::Event*) {
        note("moved " + std::to_string(static_cast<int>(t->getLocation().x)));
    };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(touch, 1);
    director()->getEventDispatcher()->addCustomEventListener(
        engine::Director::steeringEventName, [&](engine::EventCustom* e) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "steer %.2f",
                          static_cast<const engine::Vec2*>(e->getUserData())->x);
            note(buf);
        });
    harness.run(engine::Scene::create());
    for (uint64_t i = 0; i < bootSteps; ++i) {
        // Input during the boot is not part of the game: never recorded, never replayed.
        harness.touchBegan({1, 1}, 9);
        harness.stepFrames(1);
    }
    // The border between boot and game: from here on `note` logs events instead of counting them.
    // The draw, the swipe setting and the stars are read right after it and before the first step,
    // so they show the state the game starts from.
    session->gameStarting();
    run.firstDraw = engine::Random::shared().next();
    run.swipe = engine::Settings::getInstance()->getIntegerForKey("swipe", -1);
    run.stars = Config::getInstance()->getSrats();
    // Input for step i is given before that step's `mainLoop`, when i steps are done. The end
    // check runs before each step, so a replay that ends the director after 12 steps leaves the
    // loop there even with `gameSteps` at 100.
    for (uint64_t i = 0; i < gameSteps && !director()->isEnded(); ++i) {
        if (live && i == 1) {
            harness.touchBegan({100, 10}, 0);
        }
        if (live && i == 3) {
            harness.touchMoved({130, 10}, 0);
            director()->handleSteering(120.0f);
        }
        if (live && i == 6) {
            director()->handleSteering(0.0f);
        }
        director()->mainLoop();
    }
    run.frames = director()->getTotalFrames();
    // Runs while the harness is still alive, so a recording is finished before the engine goes
    // away.
    end();
    return run;
}

TEST_F(ReplaySessionTest, AReplayRepeatsTheGameFromItsStartWhateverTheBootTook) {
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("replay_session_" + std::to_string(::getpid()) + ".replay"))
                                 .string();
    ReplaySession* session = ReplaySession::getInstance();
    std::string error;
    const GameRun recorded = runGame(
        5, 12, true,
        [&] {
            session->startRecording(path, 1234, 2, 1);
            engine::Settings::getInstance()->setIntegerForKey("swipe", 2);
        },
        [&] { EXPECT_TRUE(session->finishRecording(error)) << error; });
    EXPECT_EQ(session->getReplay().steps, 12u);
    EXPECT_EQ(session->getReplay().swipe, 2);
    EXPECT_EQ(session->getReplay().assetFingerprint, ReplaySession::levelFileFingerprint());
    EXPECT_NE(session->getReplay().assetFingerprint, 0u);
    EXPECT_EQ(recorded.bootTouches, 5);
    // A touch is heard once, but steering repeats: 120.0f, given after three steps, is heard as
    // 2.00 at counts 3, 4 and 5. The 0.0f given after six steps stops it before an entry with
    // count 6 appears.
    const std::vector<std::string> expected = {"1 began 100", "3 moved 130", "3 steer 2.00", "4 steer 2.00",
                                               "5 steer 2.00"};
    EXPECT_EQ(recorded.heard, expected);

    // A longer boot whose touches are ignored, and a bound far past the recording's end.
    const GameRun replayed = runGame(17, 100, false, [&] {
        // Differs from the recorded 2, so the 2 expected below shows that the replay brings its
        // own swipe setting.
        engine::Settings::getInstance()->setIntegerForKey("swipe", 0);
        ASSERT_TRUE(session->startReplay(path, error)) << error;
        EXPECT_TRUE(session->checkAssets(error)) << error;
    });
    // During a replay the boot touches do not reach the listener at all, whereas the recorded run
    // let its 5 through.
    EXPECT_EQ(replayed.bootTouches, 0);
    EXPECT_EQ(replayed.heard, recorded.heard);
    EXPECT_EQ(replayed.firstDraw, recorded.firstDraw);
    EXPECT_EQ(replayed.swipe, 2);
    EXPECT_EQ(replayed.stars, recorded.stars);
    // The replay stops where the recording stopped.
    EXPECT_EQ(replayed.frames, 17u + 12u);
    std::remove(path.c_str());
}

TEST_F(ReplaySessionTest, NothingToRecordBeforeTheGameAndForeignAssetsAreNamed) {
    testsupport::EngineHarness harness;
    ReplaySession* session = ReplaySession::getInstance();
    const std::string path = harness.writablePath() + "/never.replay";
    // No `gameStarting` follows, so there is no game to save: finishing fails with a reason and
    // leaves no file behind.
    session->startRecording(path, 1, 0, 0);
    std::string error;
    EXPECT_FALSE(session->finishRecording(error));
    EXPECT_NE(error.find("before a game started"), std::string::npos) << error;
    EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist(path));

    Replay other;
    other.assetFingerprint = 42;
    const std::string otherPath = harness.writablePath() + "/other.replay";
    ASSERT_TRUE(other.write(otherPath, error)) << error;
    // Starting succeeds in spite of the foreign fingerprint; the mismatch shows up in
    // `checkAssets`, which a caller has to ask for separately. The message gives 42 in
    // hexadecimal, 2a, padded to 16 digits.
    ASSERT_TRUE(session->startReplay(otherPath, error)) << error;
    EXPECT_FALSE(session->checkAssets(error));
    EXPECT_NE(error.find("000000000000002a"), std::string::npos) << error;

    EXPECT_FALSE(session->startReplay(harness.writablePath() + "/missing.replay", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

} // namespace

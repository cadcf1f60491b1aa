// A level recorded while the platform takes the player away twice (the window loses the focus,
// then the app goes to the background), each time resumed by a tap on the pause menu's resume
// button, replays to the same end: the replay pauses at the same steps from its log alone (live
// platform reports during the replay change nothing), and the taps land on the same menu.

#include "tests/flows/FlowFixture.h"

#include "engine/app/Lifecycle.h"
#include "src/app/ReplaySession.h"
#include "tests/flows/StateHash.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace flowtest {
namespace {

using Kind = engine::InputRecord::Kind;

class PlatformPauseReplayFlowTest : public FlowFixture {
protected:
    void TearDown() override {
        ReplaySession::getInstance()->reset();
        FlowFixture::TearDown();
    }

    /// The app started on the current data folder, straight into the first level as `--level 0`
    /// does; the level once its scene runs.
    GameScene* bootIntoTheLevel() {
        launch();
        SceneRoutes::bootIntoGame(0, 0);
        return waitFor<GameScene>(10.0);
    }

    ReplaySession* session() { return ReplaySession::getInstance(); }
    engine::Director* director() { return engine::Director::getInstance(); }

    /// Steps until the game has run `steps` steps since it started.
    void stepTo(uint64_t steps) {
        while (session()->getGameSteps() < steps && !director()->isEnded()) {
            harness->stepFrames(1);
        }
    }

    /// What the run became: its score, ships, place in the level and the whole state's hash.
    static std::string endOf(GameScene* game) {
        return "score " + std::to_string(game->score) + ", lives " + std::to_string(game->lives) + ", action " +
               std::to_string(game->current_action) + ", state " +
               std::to_string(statehash::of(EngineHarness::runningScene(), game));
    }
};

TEST_F(PlatformPauseReplayFlowTest, ARunPausedByThePlatformReplaysToTheSameEnd) {
    testfiles::TempFolder folder;
    const std::string path = folder.path() + "/paused.replay";
    constexpr uint64_t focusLost = 120, resumed = 200, background = 400, resumedAgain = 470, end = 900;
    engine::Lifecycle lifecycle;

    session()->startRecording(path, 7, 0, 0);
    GameScene* game = bootIntoTheLevel();
    ASSERT_NE(game, nullptr);
    stepTo(focusLost);
    ASSERT_FALSE(game->paused);
    lifecycle.loseFocus();
    ASSERT_TRUE(game->paused);
    ASSERT_TRUE(visible(game->pauseMenu));
    // Lost again over the menu: the game was paused already, nothing more to record.
    harness->stepFrames(10);
    lifecycle.loseFocus();
    stepTo(resumed);
    ASSERT_TRUE(tapWidget(GameScene::RESUME));
    ASSERT_FALSE(game->paused);
    stepTo(background);
    // The backend's report of the background: the loop stands still until the foreground.
    harness->backend().enterBackground();
    ASSERT_TRUE(game->paused);
    harness->stepFrames(30);
    EXPECT_EQ(session()->getGameSteps(), background);
    harness->backend().enterForeground();
    stepTo(resumedAgain);
    ASSERT_TRUE(tapWidget(GameScene::RESUME));
    stepTo(end);
    ASSERT_FALSE(game->paused);
    const std::string live = endOf(game);
    std::string error;
    ASSERT_TRUE(session()->finishRecording(error)) << error;

    std::vector<uint64_t> pauses;
    for (const engine::InputRecord& r : session()->getReplay().input.getRecords()) {
        if (r.kind == Kind::PlatformPause) {
            pauses.push_back(r.step);
        }
    }
    EXPECT_EQ(pauses, (std::vector<uint64_t>{focusLost, background}));

    // The replay on a fresh install, as `--replay` plays it.
    session()->reset();
    reinstall();
    ASSERT_TRUE(session()->startReplay(path, error)) << error;
    game = bootIntoTheLevel();
    ASSERT_NE(game, nullptr);
    stepTo(focusLost + 1);
    EXPECT_TRUE(game->paused) << "the replay did not pause where the run did";
    stepTo(resumed + 10);
    EXPECT_FALSE(game->paused);
    // The platform taking the player away during a replay changes nothing in its run.
    lifecycle.loseFocus();
    EXPECT_FALSE(game->paused);
    stepTo(end);
    ASSERT_EQ(session()->getGameSteps(), end);
    EXPECT_EQ(endOf(game), live);
}

} // namespace
} // namespace flowtest

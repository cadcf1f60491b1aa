/*
 * Checks the scene that uploads the local progress to the game service and then leads back to the
 * menu, its settings or level selection. Each test sets up the service and the progress first,
 * because opening the scene starts the save; it then waits for the answer, or leaves before it,
 * and looks at the status text, the stored bytes and the running scene. The configuration's
 * unsavedToCloud and cloud-save-unloaded flags tie the cases together, since they outlive a scene
 * and have to be set again in a loop.
 */
#include "src/scenes/SaveGameScene.h"

#include "engine/scene/LabelAtlas.h"
#include "src/app/SceneRoutes.h"
#include "src/scenes/GameOverScene.h"
#include "tests/scenes/FrontEndFixture.h"

#include <gtest/gtest.h>

namespace {

class SaveGameSceneTest : public scenetest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        signIn();
    }
    // Replaces the running scene and points `scene` at the new layer. A failed ASSERT here leaves
    // just this helper, not the test that called it.
    void openScene(SaveGameScene::RETURN_SCENE_ID target) {
        start(SaveGameScene::createScene(target));
        scene = runningLayer<SaveGameScene>();
        ASSERT_NE(scene, nullptr);
    }
    std::string status() const { return scene->getStatusLabel()->getString(); }
    engine::Node* icon() const { return scene->getChildByTag(SaveGameScene::iconTag); }

    // Borrowed from the running scene, so status() and icon() may be used only after it is set and
    // before that scene is replaced.
    SaveGameScene* scene = nullptr;
};

TEST_F(SaveGameSceneTest, UploadsTheProgressBytesAsGameSave) {
    config()->updateX(12);
    // Copied before the scene opens, so the final comparison is with the bytes as they stood when
    // the save began.
    const std::vector<uint8_t> local(config()->getConfBytes(),
                                     config()->getConfBytes() + config()->getConfSize());
    openScene(SaveGameScene::RETURN_TO_MENU);
    EXPECT_EQ(status(), text("saving_game"));
    // While the save is under way there is no OK button; it comes with the answer.
    EXPECT_EQ(widget(SaveGameScene::OK), nullptr);
    waitForService();
    EXPECT_EQ(status(), text("game_saved"));
    EXPECT_TRUE(icon()->isVisible());
    // The icon stays visible but must have stopped moving once the answer is in.
    EXPECT_EQ(icon()->getNumberOfRunningActions(), 0u);
    EXPECT_NE(widget(SaveGameScene::OK), nullptr);
    std::vector<uint8_t> stored;
    services().getStore().readSavedGame(SaveGameScene::savedGameName, stored);
    EXPECT_EQ(stored, local);
}

TEST_F(SaveGameSceneTest, OkLeadsToTheReturnTarget) {
    struct Case {
        SaveGameScene::RETURN_SCENE_ID target;
        bool fades;
        bool settingsOpen;
    };
    // Both menu targets are reached without a transition and differ in whether the settings are
    // open; level selection is reached through a fade.
    for (const Case& c : {Case{SaveGameScene::RETURN_TO_MENU, false, false},
                          Case{SaveGameScene::RETURN_TO_SETTINGS, false, true},
                          Case{SaveGameScene::RETURN_TO_LEVELS, true, false}}) {
        SCOPED_TRACE(c.target);
        openScene(c.target);
        waitForService();
        tap(SaveGameScene::OK);
        EXPECT_EQ(director()->isTransitionRunning(), c.fades);
        if (c.fades) {
            // The fade swaps scenes between 0.45 s and 0.55 s after the tap, so the mark is absent
            // at the first check and present at the second.
            harness.stepSeconds(0.45);
            EXPECT_NE(runningName(), scenetest::levelsMark);
            harness.stepSeconds(0.1);
            EXPECT_EQ(runningName(), scenetest::levelsMark);
        } else {
            EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), c.settingsOpen));
        }
    }
}

TEST_F(SaveGameSceneTest, FailedSaveIsShownAndLeftLikeASuccess) {
    // The fault is written to the settings before init() runs again, so that the service starts
    // with saving set to fail.
    settings()->setStringForKey(plugins::LocalGameServices::faultsSetting, "save");
    services().init();
    openScene(SaveGameScene::RETURN_TO_MENU);
    waitForService();
    EXPECT_EQ(status(), text("failed_to_save_game"));
    tap(SaveGameScene::OK);
    EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
}

TEST_F(SaveGameSceneTest, BothOutcomesEachAddAnOkButtonAtTheSamePlace) {
    // The long latency holds back the service's own answer, so the two events dispatched below are
    // the only outcomes the scene sees.
    services().setLatency(1000.0);
    openScene(SaveGameScene::RETURN_TO_MENU);
    auto* dispatcher = director()->getEventDispatcher();
    dispatcher->dispatchCustomEvent(PlayServicesListener::eventSaveOk);
    dispatcher->dispatchCustomEvent(PlayServicesListener::eventSaveFailed);
    EXPECT_EQ(status(), text("failed_to_save_game"));
    std::vector<engine::Vec2> places;
    for (engine::Node* node : testsupport::EngineHarness::findAllByTag(SaveGameScene::OK)) {
        // The search goes by tag alone, so the cast keeps only the nodes that are widgets, which
        // the buttons are.
        if (dynamic_cast<engine::ui::Widget*>(node)) {
            places.push_back(centreOf(node));
        }
    }
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].x, places[1].x);
    EXPECT_EQ(places[0].y, places[1].y);
    // The height is a share of the visible size: 960 points would put the centre at 384, give or
    // take half a point.
    EXPECT_NEAR(places[0].y, 0.4f * director()->getVisibleSize().height, 0.5f);
}

TEST_F(SaveGameSceneTest, BackKeyLeavesAsOkDoesWhetherAnsweredOrNot) {
    struct Case {
        SaveGameScene::RETURN_SCENE_ID target;
        bool answered;
    };
    for (const Case& c : {Case{SaveGameScene::RETURN_TO_MENU, false}, Case{SaveGameScene::RETURN_TO_MENU, true},
                          Case{SaveGameScene::RETURN_TO_LEVELS, false}, Case{SaveGameScene::RETURN_TO_LEVELS, true}}) {
        SCOPED_TRACE(std::to_string(c.target) + (c.answered ? " answered" : " waiting"));
        services().setLatency(c.answered ? 0.0 : 1000.0);
        // Cleared in each round, because the configuration is shared. In a waiting round it must
        // end up true, which shows that the save raises it before any answer and that only the
        // answer lowers it.
        config()->unsavedToCloud = false;
        openScene(c.target);
        if (c.answered) {
            waitForService();
            ASSERT_EQ(status(), text("game_saved"));
        }
        back();
        EXPECT_EQ(director()->isTransitionRunning(), c.target == SaveGameScene::RETURN_TO_LEVELS);
        // One second is longer than the fade to level selection, so the same step serves both
        // targets.
        harness.stepSeconds(1.0);
        if (c.target == SaveGameScene::RETURN_TO_LEVELS) {
            EXPECT_EQ(runningName(), scenetest::levelsMark);
        } else {
            EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
        }
        // Left before the answer, the progress still waits for a cloud copy.
        EXPECT_EQ(config()->unsavedToCloud, !c.answered);
        EXPECT_FALSE(director()->isEnded());
    }
}

TEST_F(SaveGameSceneTest, ResultsHandOverToTheSaveThatReturnsToLevelSelection) {
    SceneRoutes::install();
    // This scene is never run, so the RefPtr is what holds it while its layer is examined.
    engine::RefPtr<engine::Scene> handed(Routes::installed().saveGame(Routes::RETURN_TO_LEVELS));
    ASSERT_NE(handed.get(), nullptr);
    ASSERT_FALSE(handed->getChildren().empty());
    auto* layer = dynamic_cast<SaveGameScene*>(handed->getChildren().front());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getReturnTo(), SaveGameScene::RETURN_TO_LEVELS);
}

TEST_F(SaveGameSceneTest, AnswerAtTheNextFrameStillReachesTheSceneOpenedFromTheMenu) {
    // Without latency the answer comes almost as soon as the save is asked for. The scene must
    // already be listening by then, or its status would stay at the saving text.
    services().setLatency(0.0);
    start(MenuLayer::createScene());
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::SAVE_GAME);
    harness.stepFrames(2);
    // Set by hand because the menu opened this scene, not openScene(), and status() reads through
    // this pointer.
    scene = runningLayer<SaveGameScene>();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(status(), text("game_saved"));
}

TEST_F(SaveGameSceneTest, OnlyTheAutomaticSaveKeepsACloudCopyNotLoadedSinceASignOut) {
    struct Case {
        SaveGameScene::RETURN_SCENE_ID target;
        bool unloaded;
        bool uploads;
    };
    // With an unloaded cloud copy, the save that returns to levels keeps it, so {1, 2, 3} stays
    // stored and the status is "cloud_save_kept". The save that returns to the menu overwrites the
    // same copy with the local bytes, and so does the levels save once the copy counts as loaded.
    for (const Case& c : {Case{SaveGameScene::RETURN_TO_LEVELS, true, false}, Case{SaveGameScene::RETURN_TO_MENU, true, true},
                          Case{SaveGameScene::RETURN_TO_LEVELS, false, true}}) {
        SCOPED_TRACE(std::to_string(c.target) + (c.unloaded ? " unloaded" : " loaded"));
        const uint8_t earlier[] = {1, 2, 3};
        // Puts a known copy in the cloud and waits for it to land, so that a kept copy can be told
        // from an uploaded one by its bytes.
        plugins::GameServices::saveGame(SaveGameScene::savedGameName, earlier, sizeof earlier);
        waitForService();
        // Set after the setup upload and before the scene opens, since the scene decides by this
        // flag whether to upload.
        config()->setCloudSaveUnloaded(c.unloaded);
        config()->unsavedToCloud = false;
        openScene(c.target);
        waitForService();
        std::vector<uint8_t> stored;
        services().getStore().readSavedGame(SaveGameScene::savedGameName, stored);
        const std::vector<uint8_t> local(config()->getConfBytes(), config()->getConfBytes() + config()->getConfSize());
        EXPECT_EQ(stored, c.uploads ? local : std::vector<uint8_t>(std::begin(earlier), std::end(earlier)));
        EXPECT_EQ(status(), text(c.uploads ? "game_saved" : "cloud_save_kept"));
        EXPECT_EQ(scene->getChildByName(SaveGameScene::keptMessageName) != nullptr, !c.uploads);
        EXPECT_NE(widget(SaveGameScene::OK), nullptr);
        // A kept copy leaves the progress waiting for the cloud; an upload ends the guard.
        EXPECT_EQ(config()->unsavedToCloud, !c.uploads);
        EXPECT_EQ(config()->isCloudSaveUnloaded(), !c.uploads);
    }
}

TEST_F(SaveGameSceneTest, DocsPicture) {
    openScene(SaveGameScene::RETURN_TO_MENU);
    waitForService();
    screenshot("save_game_saved");
    config()->setCloudSaveUnloaded(true);
    // This save keeps the cloud copy and uploads nothing, so there is no answer to wait for before
    // the picture.
    openScene(SaveGameScene::RETURN_TO_LEVELS);
    screenshot("save_game_kept");
}

} // namespace

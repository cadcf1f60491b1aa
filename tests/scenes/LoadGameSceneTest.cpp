/*
 * Checks the screen that loads the saved game from the cloud. The main path puts a known progress
 * in the cloud, resets the local one, opens the scene and then lets the service answer, so the
 * waiting state and the outcome are looked at separately. Other tests dispatch the outcome events
 * by hand or set a latency that outlasts the test. The status label, the icon with its running
 * actions and the number of OK buttons tell the scene's state, and the config shows what became of
 * the progress.
 */
#include "src/scenes/LoadGameScene.h"

#include "engine/scene/LabelAtlas.h"
#include "tests/scenes/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened reads as an empty vector, with no error. Binary mode keeps the
// bytes as stored, which the comparison needs.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoadGameSceneTest : public scenetest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        signIn();
    }
    /// Puts a progress with 7 stars, level 1 open and a best score of 4200 in the cloud, then
    /// brings the local progress back to the defaults.
    void storeCloudCopy() {
        config()->updateX(7);
        config()->updateLe(1, 1);
        config()->updateBs(0, 4200);
        plugins::GameServices::saveGame(LoadGameScene::savedGameName, config()->getConfBytes(),
                                        config()->getConfSize());
        // The save has to be answered before the local progress is reset, so that the cloud keeps
        // the values set above.
        waitForService();
        ASSERT_TRUE(config()->createDefaultFbs());
        ASSERT_EQ(config()->getSrats(), 0);
    }
    void openScene() {
        start(LoadGameScene::createScene());
        scene = runningLayer<LoadGameScene>();
        // A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_NE(scene, nullptr);
    }
    engine::Node* icon() const { return scene->getChildByTag(LoadGameScene::iconTag); }
    std::string status() const { return scene->getStatusLabel()->getString(); }
    size_t okButtons() const {
        size_t count = 0;
        for (engine::Node* node : testsupport::EngineHarness::findAllByTag(LoadGameScene::OK)) {
            // Nodes that carry the same tag but are not widgets are left out of the count.
            count += dynamic_cast<engine::ui::Widget*>(node) != nullptr ? 1 : 0;
        }
        return count;
    }

    LoadGameScene* scene = nullptr;
};

TEST_F(LoadGameSceneTest, SuccessfulLoadShowsItAndTheDownloadedProgressStays) {
    storeCloudCopy();
    // Raised here so that the check after the load can see it cleared.
    config()->unsavedToCloud = true;
    openScene();
    EXPECT_EQ(status(), text("loading_saved_game"));
    EXPECT_EQ(okButtons(), 0u);
    ASSERT_NE(icon(), nullptr);
    EXPECT_GT(icon()->getNumberOfRunningActions(), 0u);

    waitForService();
    EXPECT_EQ(status(), text("saved_game_loaded"));
    EXPECT_EQ(icon()->getNumberOfRunningActions(), 0u);
    // The wait blinks the icon, so an answer may come in a hidden half; the icon must be shown
    // again once the action stops.
    EXPECT_TRUE(icon()->isVisible());
    ASSERT_EQ(okButtons(), 1u);
    EXPECT_EQ(config()->getSrats(), 7);
    EXPECT_TRUE(config()->getLe(1));
    EXPECT_EQ(config()->getBs(0), 4200);
    EXPECT_FALSE(config()->unsavedToCloud);

    tap(LoadGameScene::OK);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));
    // The progress file holds the download too, so the next start keeps it.
    config()->reopen();
    config()->loadFbs();
    EXPECT_EQ(config()->getSrats(), 7);
}

TEST_F(LoadGameSceneTest, FailedLoadLeavesTheLocalProgressAsItWas) {
    storeCloudCopy();
    // Gives the local progress 3 stars against the 7 in the cloud, so a load that went through
    // would show.
    config()->updateX(3);
    ASSERT_TRUE(config()->saveFbs());
    const std::vector<uint8_t> before(config()->getConfBytes(),
                                      config()->getConfBytes() + config()->getConfSize());
    const std::vector<uint8_t> fileBefore = readFile(config()->getFilePath());
    settings()->setStringForKey(plugins::LocalGameServices::faultsSetting, "load");
    // Run again after the setting is written, so that the service takes up the fault.
    services().init();

    openScene();
    waitForService();
    EXPECT_EQ(status(), text("failed_to_load_saved_game"));
    EXPECT_EQ(okButtons(), 1u);
    EXPECT_TRUE(icon()->isVisible());
    const std::vector<uint8_t> after(config()->getConfBytes(),
                                     config()->getConfBytes() + config()->getConfSize());
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(config()->getFilePath()), fileBefore);
    EXPECT_EQ(config()->getSrats(), 3);
    tap(LoadGameScene::OK);
    EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));
}

// An outcome adds its button without removing the earlier one, while the status is overwritten: a
// failure and then a success leave two buttons and the success text.
TEST_F(LoadGameSceneTest, EachOutcomeEventAddsAnotherOkButton) {
    openScene();
    auto* dispatcher = director()->getEventDispatcher();
    dispatcher->dispatchCustomEvent(PlayServicesListener::eventLoadFailed);
    dispatcher->dispatchCustomEvent(PlayServicesListener::eventLoadOk);
    EXPECT_EQ(status(), text("saved_game_loaded"));
    EXPECT_EQ(okButtons(), 2u);
    // Save outcomes are not this scene's business.
    dispatcher->dispatchCustomEvent(PlayServicesListener::eventSaveFailed);
    EXPECT_EQ(okButtons(), 2u);
}

TEST_F(LoadGameSceneTest, BackKeyLeavesForTheSettingsAsOkDoesWhetherAnsweredOrNot) {
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "waiting");
        // With 1000 the scene is still waiting when back is pressed; with 0 the answer comes in
        // waitForService.
        services().setLatency(answered ? 0.0 : 1000.0);
        openScene();
        if (answered) {
            waitForService();
            ASSERT_EQ(okButtons(), 1u);
        }
        back();
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));
        EXPECT_FALSE(director()->isEnded());
    }
}

TEST_F(LoadGameSceneTest, WithoutAnAnswerTheFailureShowsAfterTheTimeOut) {
    services().setLatency(1000.0);
    openScene();
    // Stops half a second before the limit; the next step of one second ends half a second after
    // it, so the failure must appear in between.
    harness.stepSeconds(LoadGameScene::answerTimeoutSeconds - 0.5);
    EXPECT_EQ(status(), text("loading_saved_game"));
    EXPECT_EQ(okButtons(), 0u);
    harness.stepSeconds(1.0);
    EXPECT_EQ(status(), text("failed_to_load_saved_game"));
    EXPECT_EQ(okButtons(), 1u);
    EXPECT_TRUE(icon()->isVisible());
    EXPECT_EQ(icon()->getNumberOfRunningActions(), 0u);
}

TEST_F(LoadGameSceneTest, DocsPictures) {
    // The long latency keeps the waiting screen up to be pictured; the loaded one is then reached
    // by an event alone, with no download.
    services().setLatency(1000.0);
    openScene();
    // Half of each blink shows the cloud; step into a shown half.
    while (!icon()->isVisible()) {
        harness.stepFrames(1);
    }
    screenshot("load_game_waiting");
    director()->getEventDispatcher()->dispatchCustomEvent(PlayServicesListener::eventLoadOk);
    screenshot("load_game_loaded");
}

} // namespace

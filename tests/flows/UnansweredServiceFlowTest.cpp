// Every wait for the game service ends by itself: a service that never answers (the local
// service's "hang" fault) or a load answered with nothing leaves the boot for the next scene and
// the cloud scenes with their failure text and "ok"; the back key leaves a cloud scene as its
// "ok" does. A sign-out is the device's own and needs no answer.

#include "tests/flows/FlowFixture.h"

#include "engine/platform/FileUtils.h"
#include "src/app/BootLayer.h"
#include "src/scenes/LoadGameScene.h"
#include "src/scenes/SaveGameScene.h"

#include <filesystem>
#include <functional>
#include <string>

namespace flowtest {
namespace {

class UnansweredServiceFlowTest : public FlowFixture {
protected:
    /// The status text once the scene's "ok" button takes touches, or "" when it never does.
    template <class T> std::string answerOf(T* scene, double seconds) {
        const bool answered = waitUntil(seconds, [] {
            for (engine::Node* node : EngineHarness::findAllByTag(T::OK)) {
                auto* widget = dynamic_cast<engine::ui::Widget*>(node);
                if (widget && widget->isTouchEnabled() && shownOnScreen(widget)) {
                    return true;
                }
            }
            return false;
        });
        return answered ? scene->getStatusLabel()->getString() : std::string();
    }
    void setAutosave() {
        engine::Settings::getInstance()->setBoolForKey("autosave_cloud", true);
        engine::Settings::getInstance()->flush();
    }
};

TEST_F(UnansweredServiceFlowTest, TheCloudScenesGiveUpOnAServiceThatNeverAnswers) {
    struct Case {
        std::string name;
        std::function<void()> open;
        bool saving;
        bool byBackKey;
        std::function<bool()> leftToTheTarget;
    };
    const Case cases[] = {
        {"save from the menu", [&] { ASSERT_TRUE(tapWidget(MenuLayer::SAVE_GAME)); }, true, false,
         [&] { return waitFor<MenuLayer>(1.0) != nullptr; }},
        {"automatic save after a game",
         [&] {
             setAutosave();
             Config::getInstance()->unsavedToCloud = true;
             engine::Director::getInstance()->replaceScene(
                 GameOverScene::createScene(0, 0, 10, WeaponType::ThreeWay, false, 0, 0));
             ASSERT_NE(waitFor<GameOverScene>(1.0), nullptr);
             ASSERT_TRUE(tapWidget(GameOverScene::CONTINUE));
         },
         true, true, [&] { return waitFor<LevelSelectionLayer>(2.0) != nullptr; }},
        {"load from the menu", [&] { ASSERT_TRUE(tapWidget(MenuLayer::LOAD_GAME)); }, false, true,
         [&] { return waitFor<MenuLayer>(1.0) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reinstall();
        acceptPrivacyOnDisk();
        launch();
        ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
        ASSERT_NO_FATAL_FAILURE(signInFromMenu());
        services().setFaults(plugins::ServiceFaults::parse("hang"));
        ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
        c.open();
        if (HasFatalFailure()) {
            return;
        }
        if (c.saving) {
            SaveGameScene* save = waitFor<SaveGameScene>(1.0);
            ASSERT_NE(save, nullptr);
            EXPECT_EQ(answerOf(save, SaveGameScene::answerTimeoutSeconds + 1.0), text("failed_to_save_game"));
            EXPECT_TRUE(Config::getInstance()->unsavedToCloud);
        } else {
            LoadGameScene* load = waitFor<LoadGameScene>(1.0);
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(answerOf(load, LoadGameScene::answerTimeoutSeconds + 1.0),
                      text("failed_to_load_saved_game"));
        }
        if (c.byBackKey) {
            back();
        } else {
            ASSERT_TRUE(tapWidget(SaveGameScene::OK));
        }
        EXPECT_TRUE(c.leftToTheTarget());
    }
}

TEST_F(UnansweredServiceFlowTest, ALoadAnsweredWithNothingAfterAnEarlierLoadEndsInItsFailureText) {
    acceptPrivacyOnDisk();
    launch();
    ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    ASSERT_TRUE(tapWidget(MenuLayer::SAVE_GAME));
    SaveGameScene* save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(answerOf(save, 2.0), text("game_saved"));
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));

    // The cloud scenes hand back to the settings they were opened from.
    auto load = [&] {
        if (!waitFor<MenuLayer>(1.0) || !tapWidget(MenuLayer::LOAD_GAME)) {
            return std::string("no load item");
        }
        LoadGameScene* scene = waitFor<LoadGameScene>(1.0);
        const std::string status =
            scene ? answerOf(scene, LoadGameScene::answerTimeoutSeconds + 1.0) : std::string("no load scene");
        tapWidget(LoadGameScene::OK);
        return status;
    };
    EXPECT_EQ(load(), text("saved_game_loaded"));
    // The saved game goes from the service: the next load finds nothing and says so without error.
    const std::string saved = engine::FileUtils::getInstance()->getWritablePath() +
                              plugins::LocalGameServices::folderName + "/saves/" + SaveGameScene::savedGameName +
                              ".sav";
    ASSERT_TRUE(std::filesystem::remove(saved));
    EXPECT_EQ(load(), text("failed_to_load_saved_game"));
    EXPECT_NE(waitFor<MenuLayer>(1.0), nullptr);
}

TEST_F(UnansweredServiceFlowTest, TheBootGoesOnWhenTheSignInIsNeverAnswered) {
    // As a player would try it: the fault in the settings of a device that signs in by itself.
    acceptPrivacyOnDisk();
    engine::Settings::getInstance()->setBoolForKey("autologin", true);
    engine::Settings::getInstance()->setStringForKey(plugins::LocalGameServices::faultsSetting, "hang");
    engine::Settings::getInstance()->flush();
    launch();
    BootLayer* boot = runningLayer<BootLayer>();
    ASSERT_NE(boot, nullptr);
    ASSERT_TRUE(waitUntil(BootLayer::doneDelay + 0.5,
                          [&] { return boot->getChildByName(BootLayer::badgeName) != nullptr; }));
    EXPECT_NE(waitFor<MenuLayer>(BootLayer::signInTimeoutSeconds + BootLayer::fadeSeconds + 1.0), nullptr);
    EXPECT_FALSE(Config::getInstance()->isSignedIn());
}

// "Yes, sign out" to a service that never answers: before, nothing showed for good, "autologin"
// was false while the account said signed in, and the progress was not reset.
TEST_F(UnansweredServiceFlowTest, ASignOutTheServiceNeverAnswersIsDoneOnTheDeviceAndStaysDone) {
    acceptPrivacyOnDisk();
    launch();
    MenuLayer* menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    Config::getInstance()->updateX(7);
    ASSERT_TRUE(Config::getInstance()->saveFbs());
    engine::Settings::getInstance()->setStringForKey(plugins::LocalGameServices::faultsSetting, "hang");
    engine::Settings::getInstance()->flush();
    services().setFaults(plugins::ServiceFaults::parse("hang"));

    ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
    ASSERT_TRUE(tapWidget(MenuLayer::SIGNOUT_YES));
    EXPECT_EQ(menu->getConnectLabel()->getString(), text("connect"));
    EXPECT_FALSE(Config::getInstance()->isSignedIn());
    EXPECT_EQ(Config::getInstance()->getSrats(), 0);
    harness->stepSeconds(30.0);
    EXPECT_EQ(menu->getConnectLabel()->getString(), text("connect"));

    // What is stored says the same: the next start shows a signed-out menu on the reset progress.
    restart();
    menu = waitFor<MenuLayer>(BootLayer::signInTimeoutSeconds + 5.0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("autologin", true));
    EXPECT_FALSE(Config::getInstance()->isSignedIn());
    EXPECT_EQ(menu->getConnectLabel()->getString(), text("connect"));
    EXPECT_EQ(Config::getInstance()->getSrats(), 0);
}

} // namespace
} // namespace flowtest

/*
 * Checks the main menu and its popups: layout, settings, sign-in and sign-out, the back key and
 * the ways out to other scenes. The fixture opens a menu and keeps a pointer to it; tests tap
 * widgets by tag, then read labels, popups, toasts, the settings store and the progress in the
 * config. Stepping time separates what a tap does at once from what the service's answer or a
 * time-out does later. Where a choice must last, the settings are reloaded before they are read.
 * Tests that change shared state, such as the language, put it back at their end.
 */
#include "src/scenes/MenuLayer.h"
#include "src/app/BootLayer.h"
#include "engine/ui/Toast.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/Ref.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "engine/ui/WebView.h"
#include "src/scenes/ConsentForm.h"
#include "src/scenes/LoadGameScene.h"
#include "src/scenes/SaveGameScene.h"
#include "tests/scenes/FrontEndFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Type = engine::ui::Widget::TouchEventType;

class MenuLayerTest : public scenetest::FrontEndFixture {
protected:
    // Each call builds a new menu and points `menu` at it. Popups and labels taken before the call
    // belong to the earlier menu, so fetch them again.
    void openMenu() {
        start(MenuLayer::createScene());
        menu = runningLayer<MenuLayer>();
        ASSERT_NE(menu, nullptr);
    }
    /// The dispatch a touch ending on `tag` makes, whether or not the widget is reachable.
    void endTouchOn(int tag) {
        engine::ui::Widget* target = widget(tag);
        ASSERT_NE(target, nullptr);
        // Goes straight to the menu's handler, past any hit test, so the menu's own check is what
        // has to stop the action.
        menu->onTouchEvent(target, Type::Ended);
        harness.stepFrames(1);
    }
    // A missing label gives a text that fails the comparison readably, where a null pointer would
    // crash the test.
    static std::string labelText(engine::LabelAtlas* label) { return label ? label->getString() : "<none>"; }

    MenuLayer* menu = nullptr;
};

TEST_F(MenuLayerTest, MainItemsStandWhereTheLayoutPutsThem) {
    openMenu();
    const engine::Size v = director()->getVisibleSize();
    // Sizes and centres are fractions of the visible size, so they hold on any screen shape. On a
    // screen of 640 by 960, PLAY would be 179.2 wide and about 150.8 high, centred at 320, 480.
    struct Case {
        int tag;
        float width, height, x, y;
    };
    const Case cases[] = {
        {MenuLayer::PLAY, 0.28f, 0.15708f, 0.5f, 0.5f},
        {MenuLayer::CONNECTION, 0.7f, 0.1122f, 0.5f, 0.1f},
        {MenuLayer::LEADERBOARD, 0.2f, 0.1122f, 0.25f, 0.34f},
        {MenuLayer::SETTINGS, 0.2f, 0.1122f, 0.75f, 0.34f},
        {MenuLayer::ACHIEVEMENTS, 0.2f, 0.1122f, 0.25f, 0.22f},
        {MenuLayer::SHARE, 0.2f, 0.1122f, 0.5f, 0.28f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        engine::ui::Widget* item = widget(c.tag);
        ASSERT_NE(item, nullptr);
        EXPECT_NEAR(item->getContentSize().width, c.width * v.width, 0.5f);
        EXPECT_NEAR(item->getContentSize().height, c.height * v.height, 0.5f);
        const engine::Vec2 at = centreOf(item);
        EXPECT_NEAR(at.x, c.x * v.width, 0.5f);
        EXPECT_NEAR(at.y, c.y * v.height, 0.5f);
        EXPECT_EQ(item->getParent(), menu);
    }
    // Popups are built when first shown, so right after opening their getters give null.
    EXPECT_EQ(menu->getSettingsPopup(), nullptr);
    EXPECT_EQ(menu->getConfirmPopup(), nullptr);
    EXPECT_EQ(menu->getSignedinPopup(), nullptr);
}

// Opens one menu before the sign-in and one after it, as a menu takes its first label from the
// state it is built in.
TEST_F(MenuLayerTest, ConnectionLabelFollowsTheSignInStateWhenBuilt) {
    openMenu();
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
    signIn();
    openMenu();
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("disconnect"));
}

// No setting is written beforehand, so the labels show the defaults: off for autosave, on for
// sound and music.
TEST_F(MenuLayerTest, FreshInstallShowsAutosaveOffAndSoundAndMusicOn) {
    openMenu();
    tap(MenuLayer::SETTINGS);
    ASSERT_NE(menu->getSettingsPopup(), nullptr);
    EXPECT_TRUE(menu->getSettingsPopup()->isVisible());
    EXPECT_EQ(labelText(menu->getAutosaveLabel()), text("auto_save_games_off"));
    EXPECT_EQ(labelText(menu->getSoundLabel()), text("on"));
    EXPECT_EQ(labelText(menu->getMusicLabel()), text("on"));
}

TEST_F(MenuLayerTest, SoundAndMusicTogglesPersistInTheSettingsStore) {
    struct Case {
        int tag;
        const char* key;
        // Pointer to the label's getter, called on whichever menu is current; a label pointer
        // could not be stored here, as each round opens a new menu.
        engine::LabelAtlas* (MenuLayer::*label)() const;
    };
    const Case cases[] = {{MenuLayer::SOUND, "sound", &MenuLayer::getSoundLabel},
                          {MenuLayer::MUSIC, "music", &MenuLayer::getMusicLabel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        openMenu();
        tap(MenuLayer::SETTINGS);
        tap(c.tag);
        EXPECT_EQ(labelText((menu->*c.label)()), text("off"));
        // Reads the store anew, so a toggle kept only in memory does not count. The default passed
        // below is the opposite of the expected value, so a key missing from the store fails too.
        settings()->reload();
        EXPECT_FALSE(settings()->getBoolForKey(c.key, true)) << "the toggle was not flushed";
        tap(c.tag);
        EXPECT_EQ(labelText((menu->*c.label)()), text("on"));
        settings()->reload();
        EXPECT_TRUE(settings()->getBoolForKey(c.key, false));
    }
}

// Closing hides the panel and keeps it. The second opening must show that same panel, with the
// music label still off, and not build another.
TEST_F(MenuLayerTest, SecondOpeningShowsTheSamePopupWithTheLabelsAsLeft) {
    openMenu();
    tap(MenuLayer::SETTINGS);
    engine::ui::Panel* first = menu->getSettingsPopup();
    tap(MenuLayer::MUSIC);
    tap(MenuLayer::SETTINGS_CLOSE);
    EXPECT_FALSE(first->isVisible());
    tap(MenuLayer::SETTINGS);
    EXPECT_EQ(menu->getSettingsPopup(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(labelText(menu->getMusicLabel()), text("off"));
    // A popup built twice would leave two widgets with this tag.
    EXPECT_EQ(testsupport::EngineHarness::findAllByTag(MenuLayer::MUSIC).size(), 1u);
}

TEST_F(MenuLayerTest, ActionsThatNeedAPlayerOnlyToastWhileSignedOut) {
    openMenu();
    tap(MenuLayer::SETTINGS);
    for (int tag : {MenuLayer::AUTOSAVE, MenuLayer::SAVE_GAME, MenuLayer::LOAD_GAME}) {
        SCOPED_TRACE(tag);
        // Raised before each tap, because a save that goes ahead clears it; finding it still
        // raised shows that nothing was started.
        config()->unsavedToCloud = true;
        tap(tag);
        EXPECT_EQ(toastText(), text("you_are_not_connected_please_signin_to_gp"));
        EXPECT_EQ(runningLayer<MenuLayer>(), menu);
        EXPECT_TRUE(config()->unsavedToCloud);
    }
    EXPECT_FALSE(settings()->getBoolForKey("autosave_cloud", false));
    EXPECT_EQ(labelText(menu->getAutosaveLabel()), text("auto_save_games_off"));
    tap(MenuLayer::SETTINGS_CLOSE);
    for (int tag : {MenuLayer::LEADERBOARD, MenuLayer::ACHIEVEMENTS}) {
        tap(tag);
        EXPECT_EQ(toastText(), text("you_are_not_connected_please_signin_to_gp"));
    }
    // Neither service screen was opened by the two taps above.
    EXPECT_TRUE(presented.empty());
}

TEST_F(MenuLayerTest, SignedInPlayerTogglesAutosaveAndOpensTheServiceScreens) {
    signIn();
    openMenu();
    tap(MenuLayer::LEADERBOARD);
    tap(MenuLayer::ACHIEVEMENTS);
    // Entries stand in the order of the taps: the leaderboard under its own name, the achievements
    // under a fixed word.
    EXPECT_EQ(presented, (std::vector<std::string>{MenuLayer::leaderboard, "Achievements"}));
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::AUTOSAVE);
    EXPECT_EQ(labelText(menu->getAutosaveLabel()), text("auto_save_games_on"));
    settings()->reload();
    EXPECT_TRUE(settings()->getBoolForKey("autosave_cloud", false));
}

TEST_F(MenuLayerTest, SettingsOpenTheCloudScenesAndTheConsentForm) {
    signIn();
    openMenu();
    tap(MenuLayer::SETTINGS);
    config()->unsavedToCloud = true;
    tap(MenuLayer::SAVE_GAME);
    EXPECT_FALSE(director()->isTransitionRunning());
    ASSERT_NE(runningLayer<SaveGameScene>(), nullptr);
    // The save scene is told where to go back to, and when opened from here that must be the
    // settings.
    EXPECT_EQ(runningLayer<SaveGameScene>()->getReturnTo(), SaveGameScene::RETURN_TO_SETTINGS);
    // Looked at without waiting for the service: the flag is already down while the save scene is
    // up.
    EXPECT_FALSE(config()->unsavedToCloud);

    // The tap on SAVE_GAME left the menu, so each further item needs a menu and settings popup of
    // its own.
    openMenu();
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::LOAD_GAME);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_NE(runningLayer<LoadGameScene>(), nullptr);

    openMenu();
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::CONSENT);
    EXPECT_FALSE(director()->isTransitionRunning());
    ASSERT_NE(runningLayer<ConsentForm>(), nullptr);
    EXPECT_EQ(runningLayer<ConsentForm>()->getReturnTo(), ConsentForm::RETURN_TO_SETTINGS);
}

TEST_F(MenuLayerTest, TheCloudItemsAndTheCloudScenesShowTheCloudSavesIcon) {
    engine::SpriteFrame* cloud = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("gpg_savedgames_white.png");
    ASSERT_NE(cloud, nullptr);
    // Searches the node and everything under it. Frames are compared by address, so only the
    // cached cloud frame counts, not a picture that looks like it. A null node gives false, which
    // turns a missing widget into a failed check.
    const auto shows = [cloud](engine::Node* node) {
        bool found = false;
        if (node) {
            node->walkInDrawOrder([&](engine::Node* n) {
                auto* sprite = dynamic_cast<engine::Sprite*>(n);
                found = found || (sprite && sprite->getSpriteFrame() == cloud);
            });
        }
        return found;
    };
    // Needed for the tap on SAVE_GAME below, which would otherwise only toast and stay on the
    // menu.
    signIn();
    openMenu();
    tap(MenuLayer::SETTINGS);
    for (int tag : {MenuLayer::AUTOSAVE, MenuLayer::SAVE_GAME, MenuLayer::LOAD_GAME}) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(shows(widget(tag)));
    }
    tap(MenuLayer::SAVE_GAME);
    ASSERT_NE(runningLayer<SaveGameScene>(), nullptr);
    EXPECT_TRUE(shows(runningLayer<SaveGameScene>()->getChildByTag(SaveGameScene::iconTag)));
    start(LoadGameScene::createScene());
    ASSERT_NE(runningLayer<LoadGameScene>(), nullptr);
    EXPECT_TRUE(shows(runningLayer<LoadGameScene>()->getChildByTag(LoadGameScene::iconTag)));
}

TEST_F(MenuLayerTest, MainItemsShowingThroughAPopupAreDead) {
    openMenu();
    tap(MenuLayer::SETTINGS);
    // The settings popup keeps real taps from these items, so the touch is handed to the menu
    // directly, and the menu itself must refuse it.
    endTouchOn(MenuLayer::PLAY);
    endTouchOn(MenuLayer::SHARE);
    EXPECT_EQ(runningLayer<MenuLayer>(), menu);
    EXPECT_TRUE(system.clipboard.empty());
    tap(MenuLayer::SETTINGS_CLOSE);

    // Neither the sign-out frame nor the signed-in text take touches, so a real tap reaches PLAY.
    for (bool confirmation : {true, false}) {
        SCOPED_TRACE(confirmation ? "sign-out confirmation" : "signed-in popup");
        if (confirmation) {
            menu->showConfirmPopup();
        } else {
            menu->showSignedinPopup();
        }
        tap(MenuLayer::PLAY);
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_EQ(runningLayer<MenuLayer>(), menu);
        // Both are hidden in either round though only one was shown, so hiding a popup that has
        // not been built yet must do nothing.
        menu->hideConfirmPopup();
        menu->hideSignedinPopup();
    }
    // The same tap works once no popup is up, which shows that the popups were what stopped it.
    tap(MenuLayer::PLAY);
    EXPECT_TRUE(director()->isTransitionRunning());
}

TEST_F(MenuLayerTest, PlayFadesToLevelSelection) {
    openMenu();
    tap(MenuLayer::PLAY);
    EXPECT_TRUE(director()->isTransitionRunning());
    // At 0.45 seconds the level selection is not yet the running scene and at 0.55 it is, which
    // puts the end of the fade at about half a second.
    harness.stepSeconds(0.45);
    EXPECT_NE(runningName(), scenetest::levelsMark);
    harness.stepSeconds(0.1);
    EXPECT_EQ(runningName(), scenetest::levelsMark);
}

TEST_F(MenuLayerTest, ShareHandsTheMessageToTheSystem) {
    openMenu();
    tap(MenuLayer::SHARE);
    EXPECT_EQ(system.clipboard, text("share_msg"));
    EXPECT_EQ(runningLayer<MenuLayer>(), menu);
}

TEST_F(MenuLayerTest, SignInStartsOnlineAndTheLabelFollowsTheEvent) {
    openMenu();
    tap(MenuLayer::CONNECTION);
    EXPECT_EQ(toastText(), text("connecting"));
    settings()->reload();
    // The wish to sign in is stored at the tap, before any answer, while the label keeps its old
    // text until the service has answered.
    EXPECT_TRUE(settings()->getBoolForKey("autologin", false));
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
    waitForService();
    EXPECT_TRUE(config()->isSignedIn());
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("disconnect"));
    engine::ui::Panel* popup = menu->getSignedinPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    tap(MenuLayer::SIGNEDIN_OK);
    EXPECT_FALSE(popup->isVisible());
    // A later sign-in shows the same popup again.
    director()->getEventDispatcher()->dispatchCustomEvent(PlayServicesListener::eventSignedIn);
    EXPECT_EQ(menu->getSignedinPopup(), popup);
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(MenuLayerTest, ASignInTheServiceNeverAnswersEndsAsAFailedOneAfterTheBootsTimeOut) {
    // The menu and the boot wait equally long, so a change to one limit needs the same change to
    // the other.
    EXPECT_EQ(MenuLayer::signInTimeoutSeconds, BootLayer::signInTimeoutSeconds);
    struct Case {
        const char* faults;
        bool signedIn;
    };
    // The unanswered round has to come first: the answered one leaves the player signed in, and
    // CONNECTION would then ask about signing out instead.
    for (const Case& c : {Case{"hang", false}, Case{"", true}}) {
        SCOPED_TRACE(c.faults);
        services().setFaults(plugins::ServiceFaults::parse(c.faults));
        openMenu();
        tap(MenuLayer::CONNECTION);
        EXPECT_EQ(toastText(), text("connecting"));
        // Stops one second short of the limit, and the next 1.5 seconds end half a second past it.
        // In the hanging round the error must appear between the two.
        harness.stepSeconds(MenuLayer::signInTimeoutSeconds - 1.0);
        EXPECT_NE(toastText(), text("connection_error"));
        harness.stepSeconds(1.5);
        EXPECT_EQ(config()->isSignedIn(), c.signedIn);
        // Only the unanswered wait ends in the error; an answered one shows no error afterwards.
        EXPECT_EQ(toastText() == text("connection_error"), !c.signedIn);
        EXPECT_EQ(labelText(menu->getConnectLabel()), text(c.signedIn ? "disconnect" : "connect"));
    }
}

TEST_F(MenuLayerTest, TheSignOutQuestionStandsClearOfItsFrameInEveryLanguage) {
    // Points between the frame's top and the title, and between the last line and the frame's bottom.
    constexpr float least = 12.0f;
    signIn();
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        SCOPED_TRACE(code);
        engine::Language::setOverride(code);
        // The order matters: the language is set, the strings are read again, and only then is the
        // menu built with its texts.
        LocalizedStrings::getInstance()->reload();
        openMenu();
        tap(MenuLayer::CONNECTION);
        ASSERT_NE(menu->getConfirmPopup(), nullptr);
        engine::ui::RichText* question = nullptr;
        // Finds the question wherever it sits in the popup; if there were several rich texts, the
        // last one drawn would be kept.
        menu->getConfirmPopup()->walkInDrawOrder([&](engine::Node* node) {
            if (auto* rich = dynamic_cast<engine::ui::RichText*>(node)) {
                question = rich;
            }
        });
        ASSERT_NE(question, nullptr);
        ASSERT_FALSE(question->getChildren().empty());
        const engine::Rect frame = question->getParent()->getWorldBoundingBox();
        // Both start far outside any screen, so the first run replaces them. The loop needs at
        // least one run, which the ASSERT above makes sure of.
        float firstTop = -1e9f, lastBottom = 1e9f;
        for (engine::Node* run : question->getChildren()) {
            // A run's position is taken as its lower edge and y grows upwards. A run at y 40 and
            // 20 high spans 40 to 60, so the lowest position gives the text's bottom and the
            // highest sum gives its top.
            lastBottom = std::min(lastBottom, question->convertToWorldSpace(run->getPosition()).y);
            firstTop = std::max(firstTop, question->convertToWorldSpace({run->getPositionX(),
                                                                         run->getPositionY() +
                                                                             run->getContentSize().height})
                                              .y);
        }
        EXPECT_GE(frame.getMaxY() - firstTop, least);
        EXPECT_GE(lastBottom - frame.getMinY(), least);
    }
    // The override and the loaded strings are shared by the whole process, so the tests that
    // follow would otherwise run in the last language of the list.
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(MenuLayerTest, SignInOfflineOnlyToasts) {
    plugins::PlatformShell::setOnlineOverride(false);
    openMenu();
    tap(MenuLayer::CONNECTION);
    EXPECT_EQ(toastText(), text("you_are_offline"));
    EXPECT_FALSE(settings()->getBoolForKey("autologin", false));
    // No pending answer means that the service was not even asked. The autologin setting stays off
    // as well, unlike in an online sign-in, which stores it at the tap.
    EXPECT_EQ(services().pendingAnswers(), 0u);
}

// "Yes, sign out" is done on the device at once, whatever the service answers. Before, with a
// service that never answered, nothing showed for good and "autologin" was false while the account
// said signed in, the progress not reset and the button still "Sign out".
TEST_F(MenuLayerTest, SignOutAsksFirstAndIsDoneOnTheDeviceAtOnceAnsweredOrNot) {
    for (const char* faults : {"", "hang"}) {
        SCOPED_TRACE(*faults ? faults : "answered");
        // Each round is prepared without faults; its own fault goes in after the cancelled try,
        // just before the real sign-out.
        services().setFaults(plugins::ServiceFaults());
        signIn();
        // The listener is a single shared instance, so nothing it kept from the round before may
        // reach this one.
        PlayServicesListener::getInstance()->reset();
        settings()->setBoolForKey("autologin", true);
        config()->updateX(12);
        ASSERT_TRUE(config()->saveFbs());
        openMenu();
        tap(MenuLayer::CONNECTION);
        ASSERT_NE(menu->getConfirmPopup(), nullptr);
        EXPECT_TRUE(menu->getConfirmPopup()->isVisible());
        tap(MenuLayer::SIGNOUT_CANCEL);
        EXPECT_FALSE(menu->getConfirmPopup()->isVisible());
        EXPECT_TRUE(config()->isSignedIn());
        EXPECT_TRUE(settings()->getBoolForKey("autologin", false));

        services().setFaults(plugins::ServiceFaults::parse(faults));
        tap(MenuLayer::CONNECTION);
        tap(MenuLayer::SIGNOUT_YES);
        EXPECT_FALSE(menu->getConfirmPopup()->isVisible());
        // What the screen shows is what is stored, before any answer.
        EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
        EXPECT_FALSE(config()->isSignedIn());
        // The service's own store must agree with the config, or the two would tell different
        // stories about the same player.
        EXPECT_FALSE(services().getStore().isSignedIn());
        EXPECT_EQ(config()->getSrats(), 0);
        settings()->reload();
        EXPECT_FALSE(settings()->getBoolForKey("autologin", true));
        // Time enough for an answer to arrive in the answered round; neither that answer nor its
        // absence may change what is shown.
        harness.stepSeconds(30.0);
        EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
        EXPECT_FALSE(config()->isSignedIn());

        // The next player earns stars; a late answer to the sign-out leaves them be.
        config()->updateX(3);
        // Played by hand, because the hanging round gets no answer of its own. The progress was
        // already reset at the tap, and a second reset here would take the 3 new stars away.
        PlayServicesListener::getInstance()->onConnectionStatusChanged(
            plugins::GameServicesListener::statusDisconnected);
        EXPECT_EQ(config()->getSrats(), 3);
        // A menu built afresh agrees.
        openMenu();
        EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
        // Takes back the 3 stars added above and stores the result, so the next round starts
        // without them.
        config()->updateX(-3);
        config()->saveFbs();
    }
}

// A reset that cannot keep the progress aside changes nothing, and the player is told the
// progress is still the previous one. Before, it stayed silent.
TEST_F(MenuLayerTest, ASignOutThatCannotKeepTheProgressSaysItIsStillThePreviousOne) {
    signIn();
    config()->updateX(12);
    ASSERT_TRUE(config()->saveFbs());
    // Read after the save, so that the file can be compared byte for byte once the reset has
    // failed.
    const std::string played = testfiles::readFile(config()->getFilePath());
    openMenu();
    tap(MenuLayer::CONNECTION);
    // A thousand earlier sign-outs, each of a progress of its own, hold every name of the copy.
    for (int n = 1; n <= engine::FileUtils::maxAsideNames; ++n) {
        const std::string copy =
            engine::FileUtils::asideName(config()->getFilePath(), Config::signedOutSuffix, n);
        testfiles::writeFile(copy, "progress " + std::to_string(n));
    }
    ::testing::internal::CaptureStderr();
    tap(MenuLayer::SIGNOUT_YES);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(toastText(), text("signout_progress_kept"));
    screenshot("menu_signout_not_reset");
    EXPECT_NE(err.find("was not reset at the sign-out"), std::string::npos) << err;
    // One line break means that the failure is logged once, on one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(config()->getSrats(), 12);
    EXPECT_EQ(testfiles::readFile(config()->getFilePath()), played);
    // The sign-out itself still goes through; only the progress stays as it was.
    EXPECT_FALSE(config()->isSignedIn());
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
}

TEST_F(MenuLayerTest, ConnectionErrorToastsAndRealignsTheLabel) {
    openMenu();
    // A wrong text is planted so that the handler has to set the label from the real state;
    // leaving it alone would fail.
    menu->getConnectLabel()->setString("stale");
    director()->getEventDispatcher()->dispatchCustomEvent(PlayServicesListener::eventConnectionError);
    EXPECT_EQ(toastText(), text("connection_error"));
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
    EXPECT_EQ(menu->getSignedinPopup(), nullptr);

    // A failed sign-in from the service itself arrives the same way.
    services().setFaults(plugins::ServiceFaults::parse("signin"));
    tap(MenuLayer::CONNECTION);
    waitForService();
    EXPECT_EQ(toastText(), text("connection_error"));
    EXPECT_EQ(labelText(menu->getConnectLabel()), text("connect"));
}

// Three popups are up together and each press closes exactly one: the signed-in message, then the
// settings, then the sign-out question. Only a press with none left ends the app.
TEST_F(MenuLayerTest, BackKeyClosesPopupsInOrderThenEndsTheApp) {
    openMenu();
    menu->showConfirmPopup();
    menu->showSettingsPopup();
    menu->showSignedinPopup();
    back();
    EXPECT_FALSE(menu->getSignedinPopup()->isVisible());
    EXPECT_TRUE(menu->getSettingsPopup()->isVisible());
    back();
    EXPECT_FALSE(menu->getSettingsPopup()->isVisible());
    EXPECT_TRUE(menu->getConfirmPopup()->isVisible());
    back();
    EXPECT_FALSE(menu->getConfirmPopup()->isVisible());
    EXPECT_FALSE(director()->isEnded());
    back();
    harness.stepFrames(1);
    EXPECT_TRUE(director()->isEnded());
}

TEST_F(MenuLayerTest, WhereTheAppCannotQuitBackOnTheMenuDoesNothing) {
    // A page in a browser: there is nothing to quit to, and an ended loop would leave a dead page.
    harness.backend().setCanQuit(false);
    openMenu();
    menu->showSettingsPopup();
    back();
    EXPECT_FALSE(menu->getSettingsPopup()->isVisible()) << "popups still close";
    // Two presses with nothing left to close, and neither may end the loop or leave the menu.
    back();
    back();
    harness.stepFrames(1);
    EXPECT_FALSE(director()->isEnded());
    EXPECT_EQ(runningLayer<MenuLayer>(), menu);
    harness.backend().setCanQuit(true);
}

TEST_F(MenuLayerTest, PrivacyPageOpensOnlineFreshEachTimeAndOnlyItsButtonClosesIt) {
    plugins::PlatformShell::setOnlineOverride(false);
    openMenu();
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::PRIVACY_POLICY);
    EXPECT_EQ(toastText(), text("you_are_offline"));
    EXPECT_EQ(menu->getPrivacyPopUp(), nullptr);

    plugins::PlatformShell::setOnlineOverride(true);
    tap(MenuLayer::PRIVACY_POLICY);
    // A counted reference keeps the panel alive after it is closed. Its parent can then still be
    // read, and its address cannot be given to the second panel, which the comparison at the end
    // relies on.
    engine::RefPtr<engine::ui::Panel> first(menu->getPrivacyPopUp());
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(first->getParent(), menu->getSettingsPopup());
    engine::ui::WebView* page = nullptr;
    for (engine::Node* child : first->getChildren()) {
        if (auto* view = dynamic_cast<engine::ui::WebView*>(child)) {
            page = view;
        }
    }
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getURL(), MenuLayer::privacyUrl());
    ASSERT_NE(page->getPage(), nullptr);
    EXPECT_FALSE(page->getPage()->getLines().empty());

    // The page lies over the settings' items: a tap on one of them reaches the page instead.
    tap(MenuLayer::SOUND);
    EXPECT_TRUE(settings()->getBoolForKey("sound", true));
    // Neither press may close the page, nor the settings popup beneath it, nor end the app.
    back();
    back();
    EXPECT_EQ(menu->getPrivacyPopUp(), first.get());
    EXPECT_TRUE(menu->getSettingsPopup()->isVisible());
    EXPECT_FALSE(director()->isEnded());

    tap(MenuLayer::PRIVACY_CLOSE);
    EXPECT_EQ(menu->getPrivacyPopUp(), nullptr);
    // Closing takes this panel out of the settings popup, where the other popups are only hidden;
    // the next opening therefore builds a new one.
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_TRUE(menu->getSettingsPopup()->isVisible());

    tap(MenuLayer::PRIVACY_POLICY);
    ASSERT_NE(menu->getPrivacyPopUp(), nullptr);
    EXPECT_NE(menu->getPrivacyPopUp(), first.get());
    // A single close button shows that nothing of the first page was left behind.
    EXPECT_EQ(testsupport::EngineHarness::findAllByTag(MenuLayer::PRIVACY_CLOSE).size(), 1u);
}

TEST_F(MenuLayerTest, ToastsLeaveTheButtonsFreeAndTheSignOutTextClearsItsFrame) {
    openMenu();
    // Nobody is signed in, so this tap only raises the toast to be measured.
    tap(MenuLayer::LEADERBOARD);
    engine::ui::Panel* toast = engine::ui::Toast::current();
    ASSERT_NE(toast, nullptr);
    const engine::Rect shown = toast->getWorldBoundingBox();
    for (int tag : {MenuLayer::PLAY, MenuLayer::CONNECTION, MenuLayer::LEADERBOARD, MenuLayer::SETTINGS,
                    MenuLayer::ACHIEVEMENTS, MenuLayer::SHARE}) {
        engine::Node* item = testsupport::EngineHarness::findByTag(tag);
        ASSERT_NE(item, nullptr) << tag;
        EXPECT_FALSE(shown.intersectsRect(item->getWorldBoundingBox())) << "the toast covers item " << tag;
    }
    EXPECT_LE(shown.getMaxY(), 960.0f);

    // Over the settings popup, clear of every item of the popup.
    tap(MenuLayer::SETTINGS);
    tap(MenuLayer::AUTOSAVE);
    // Fetched again, because the toast on screen now need not be the panel measured above.
    toast = engine::ui::Toast::current();
    ASSERT_NE(toast, nullptr);
    const engine::Rect overSettings = toast->getWorldBoundingBox();
    for (int tag : {MenuLayer::AUTOSAVE, MenuLayer::SAVE_GAME, MenuLayer::LOAD_GAME, MenuLayer::SOUND,
                    MenuLayer::MUSIC, MenuLayer::PRIVACY_POLICY, MenuLayer::CONSENT, MenuLayer::SETTINGS_CLOSE}) {
        engine::Node* item = testsupport::EngineHarness::findByTag(tag);
        ASSERT_NE(item, nullptr) << tag;
        EXPECT_FALSE(overSettings.intersectsRect(item->getWorldBoundingBox())) << "the toast covers item " << tag;
    }
    EXPECT_GE(overSettings.getMinY(), 0.0f);
    tap(MenuLayer::SETTINGS_CLOSE);

    menu->showConfirmPopup();
    ASSERT_NE(menu->getConfirmPopup(), nullptr);
    engine::ui::RichText* message = nullptr;
    engine::Node* frame = nullptr;
    // The text lies two levels down: the popup's child that holds it is the frame whose borders
    // are measured.
    for (engine::Node* child : menu->getConfirmPopup()->getChildren()) {
        for (engine::Node* inner : child->getChildren()) {
            if (auto* rich = dynamic_cast<engine::ui::RichText*>(inner)) {
                message = rich;
                frame = child;
            }
        }
    }
    ASSERT_NE(message, nullptr);
    // The title's line starts well below the frame's top border, and the text ends above its bottom.
    const engine::Rect text = message->getWorldBoundingBox(), box = frame->getWorldBoundingBox();
    // Measures the box of the whole message, where the test over the languages measures its single
    // runs. The gap at the top is the frame's upper edge less the text's, and at the bottom the
    // other way round.
    EXPECT_GE(box.getMaxY() - text.getMaxY(), 15.0f);
    EXPECT_GE(text.getMinY() - box.getMinY(), 15.0f);
}

// Takes pictures and checks no values. Each popup is closed before the next is shown, so that a
// picture holds just the state it is named for.
TEST_F(MenuLayerTest, DocsPictures) {
    openMenu();
    screenshot("menu");
    tap(MenuLayer::SETTINGS);
    screenshot("menu_settings");
    tap(MenuLayer::PRIVACY_POLICY);
    screenshot("menu_privacy_page");
    tap(MenuLayer::PRIVACY_CLOSE);
    tap(MenuLayer::SETTINGS_CLOSE);
    menu->showConfirmPopup();
    screenshot("menu_signout_confirmation");
    menu->hideConfirmPopup();
    menu->showSignedinPopup();
    screenshot("menu_signed_in");
}

} // namespace

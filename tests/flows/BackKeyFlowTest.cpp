// The device's back key in every scene of the app, each reached from a fresh start by taps: it
// closes the menu's popups one at a time, does what each scene's own back, continue or "ok"
// button does (level selection to the menu, ship selection to level selection, the results
// onwards, the consent form back to the settings, the cloud scenes even while they wait for the
// service), pauses and resumes a game, asks before skipping the practice, ends the app from the
// bare menu, and does nothing on the privacy notice, which has only its accept button.

#include "tests/flows/FlowFixture.h"

#include "engine/ui/Dialog.h"
#include "engine/ui/Panel.h"
#include "src/game/Ship.h"
#include "src/game/Tutorial.h"
#include "src/scenes/ConsentForm.h"
#include "src/scenes/LoadGameScene.h"
#include "src/scenes/PrivacyScene.h"
#include "src/scenes/SaveGameScene.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace flowtest {
namespace {

using BackKeyFlowTest = FlowFixture;

TEST_F(BackKeyFlowTest, TheBackKeyInEveryScene) {
    // Set up reaches the scene (and leaves what it reached in `before`); check runs after one back key.
    engine::Node* before = nullptr;
    MenuLayer* menu = nullptr;
    auto toMenu = [&] {
        menu = waitFor<MenuLayer>(5.0);
        ASSERT_NE(menu, nullptr);
        before = menu;
    };
    auto stays = [&] {
        harness->stepSeconds(1.0);
        engine::Scene* scene = EngineHarness::runningScene();
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(engine::Director::getInstance()->isTransitionRunning());
        const auto& children = scene->getChildren();
        EXPECT_NE(std::find(children.begin(), children.end(), before), children.end());
        EXPECT_FALSE(engine::Director::getInstance()->isEnded());
    };
    auto menuStaysWithout = [&](engine::ui::Panel* (MenuLayer::*popup)() const) {
        return [&, popup] {
            harness->stepFrames(1);
            EXPECT_FALSE(visible((menu->*popup)()));
            EXPECT_EQ(runningLayer<MenuLayer>(), menu);
            EXPECT_FALSE(engine::Director::getInstance()->isEnded());
        };
    };
    auto backAtTheMenu = [&] {
        EXPECT_NE(waitFor<MenuLayer>(1.0), nullptr);
        EXPECT_FALSE(engine::Director::getInstance()->isEnded());
    };
    auto backAtLevelSelection = [&] {
        EXPECT_NE(waitFor<LevelSelectionLayer>(1.0), nullptr);
        EXPECT_FALSE(engine::Director::getInstance()->isEnded());
    };
    auto toPractice = [&] {
        ASSERT_NE(waitFor<PrivacyScene>(5.0), nullptr);
        ASSERT_TRUE(tapWidget(PrivacyScene::ACCEPT));
        before = waitFor<Tutorial>(2.0);
        ASSERT_NE(before, nullptr);
        harness->stepSeconds(3.0);
    };
    auto openSettings = [&] {
        ASSERT_NO_FATAL_FAILURE(toMenu());
        ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
        ASSERT_TRUE(visible(menu->getSettingsPopup()));
    };
    // The service answers only after the back key, so the cloud scenes are still waiting for it.
    auto toCloudScene = [&](int item, auto* typed) {
        ASSERT_NO_FATAL_FAILURE(toMenu());
        ASSERT_NO_FATAL_FAILURE(signInFromMenu());
        services().setLatency(3.0);
        ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
        ASSERT_TRUE(tapWidget(item));
        before = waitFor<std::remove_pointer_t<decltype(typed)>>(1.0);
        ASSERT_NE(before, nullptr);
    };

    struct Case {
        std::string scene;
        bool privacyAccepted;
        std::function<void()> setUp;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"privacy notice", false,
         [&] {
             before = waitFor<PrivacyScene>(5.0);
             ASSERT_NE(before, nullptr);
         },
         [&] {
             stays();
             EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("privacy", false));
         }},
        {"practice, then no", false, toPractice,
         [&] {
             auto* practice = dynamic_cast<Tutorial*>(before);
             harness->stepFrames(1);
             engine::ui::Dialog* ask = engine::ui::Dialog::find(Tutorial::skipDialogName);
             ASSERT_NE(ask, nullptr);
             ASSERT_NE(ask->getConfirmButton(), nullptr);
             EXPECT_TRUE(practice->isPracticePaused());
             // Paused: the script and the ship's fire stand still.
             const int action = practice->actionIndex;
             const float x = practice->ship->getPositionX();
             harness->stepSeconds(5.0);
             EXPECT_EQ(practice->actionIndex, action);
             EXPECT_EQ(runningLayer<Tutorial>(), practice);
             harness->tap(centreOf(ask->getButton()));
             harness->stepFrames(1);
             EXPECT_EQ(engine::ui::Dialog::find(Tutorial::skipDialogName), nullptr);
             EXPECT_FALSE(practice->isPracticePaused());
             EXPECT_EQ(practice->ship->getPositionX(), x);
             // The back key again asks again, and a second back key answers no.
             back();
             EXPECT_TRUE(practice->isPracticePaused());
             back();
             EXPECT_FALSE(practice->isPracticePaused());
             stays();
         }},
        {"practice, then yes", false, toPractice,
         [&] {
             harness->stepFrames(1);
             engine::ui::Dialog* ask = engine::ui::Dialog::find(Tutorial::skipDialogName);
             ASSERT_NE(ask, nullptr);
             harness->tap(centreOf(ask->getConfirmButton()));
             backAtTheMenu();
         }},
        {"main menu", true, toMenu,
         [&] {
             harness->stepFrames(1);
             EXPECT_TRUE(engine::Director::getInstance()->isEnded());
         }},
        {"main menu with the settings popup", true, openSettings,
         menuStaysWithout(&MenuLayer::getSettingsPopup)},
        {"main menu with the privacy page", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(openSettings());
             ASSERT_TRUE(tapWidget(MenuLayer::PRIVACY_POLICY));
             ASSERT_TRUE(visible(menu->getPrivacyPopUp()));
         },
         [&] {
             harness->stepFrames(1);
             EXPECT_TRUE(visible(menu->getPrivacyPopUp()));
             EXPECT_TRUE(visible(menu->getSettingsPopup()));
             EXPECT_FALSE(engine::Director::getInstance()->isEnded());
         }},
        {"main menu with the signed-in popup", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
             ASSERT_TRUE(waitUntil(2.0, [&] { return visible(menu->getSignedinPopup()); }));
         },
         menuStaysWithout(&MenuLayer::getSignedinPopup)},
        {"main menu with the sign-out confirmation", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             ASSERT_NO_FATAL_FAILURE(signInFromMenu());
             ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
             ASSERT_TRUE(visible(menu->getConfirmPopup()));
         },
         [&] {
             menuStaysWithout (&MenuLayer::getConfirmPopup)();
             harness->stepSeconds(1.0);
             EXPECT_TRUE(Config::getInstance()->isSignedIn());
         }},
        {"level selection", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             ASSERT_TRUE(tapWidget(MenuLayer::PLAY));
             ASSERT_NE(waitFor<LevelSelectionLayer>(2.0), nullptr);
         },
         backAtTheMenu},
        {"ship selection", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             ASSERT_TRUE(tapWidget(MenuLayer::PLAY));
             LevelSelectionLayer* levels = waitFor<LevelSelectionLayer>(2.0);
             ASSERT_NE(levels, nullptr);
             tapCell(levels->getTable(), 0, LevelSelectionLayer::tagCellPanel);
             ASSERT_NE(waitFor<ShipSelectionLayer>(2.0), nullptr);
         },
         backAtLevelSelection},
        {"game", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             before = startFirstLevel();
             ASSERT_NE(before, nullptr);
             harness->stepSeconds(1.0);
         },
         [&] {
             auto* game = dynamic_cast<GameScene*>(before);
             harness->stepFrames(1);
             EXPECT_TRUE(game->paused);
             EXPECT_TRUE(visible(game->pauseMenu));
             back();
             harness->stepFrames(1);
             EXPECT_FALSE(game->paused);
             EXPECT_FALSE(visible(game->pauseMenu));
             EXPECT_EQ(runningLayer<GameScene>(), game);
         }},
        {"results", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(toMenu());
             ASSERT_NE(startFirstLevel(), nullptr);
             before = flyToResults();
             ASSERT_NE(before, nullptr);
         },
         backAtLevelSelection},
        {"consent form", true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(openSettings());
             ASSERT_TRUE(tapWidget(MenuLayer::CONSENT));
             before = waitFor<ConsentForm>(1.0);
             ASSERT_NE(before, nullptr);
         },
         [&] {
             // Back where the form was opened from: the settings, which the next back key closes.
             menu = waitFor<MenuLayer>(1.0);
             ASSERT_NE(menu, nullptr);
             EXPECT_TRUE(visible(menu->getSettingsPopup()));
             EXPECT_EQ(Config::getInstance()->getConsentChoice(), 0);
             back();
             EXPECT_FALSE(visible(menu->getSettingsPopup()));
             EXPECT_FALSE(engine::Director::getInstance()->isEnded());
         }},
        {"cloud save", true,
         [&] { toCloudScene(MenuLayer::SAVE_GAME, static_cast<SaveGameScene*>(nullptr)); },
         [&] {
             backAtTheMenu();
             // The upload goes on without the scene; until its answer the progress counts as unsaved.
             EXPECT_TRUE(Config::getInstance()->unsavedToCloud);
             harness->stepSeconds(3.0);
             std::vector<uint8_t> cloud;
             EXPECT_EQ(services().getStore().readSavedGame(SaveGameScene::savedGameName, cloud),
                       plugins::LocalServicesStore::LoadResult::Found);
             EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
         }},
        {"cloud load", true,
         [&] { toCloudScene(MenuLayer::LOAD_GAME, static_cast<LoadGameScene*>(nullptr)); },
         [&] {
             backAtTheMenu();
             // Nothing was ever saved on this account; the late failure changes nothing.
             harness->stepSeconds(3.0);
             EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        reinstall();
        if (c.privacyAccepted) {
            acceptPrivacyOnDisk();
        }
        launch();
        before = nullptr;
        menu = nullptr;
        c.setUp();
        if (HasFatalFailure()) {
            return;
        }
        back();
        c.check();
    }
}

} // namespace
} // namespace flowtest

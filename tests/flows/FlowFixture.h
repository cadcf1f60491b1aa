#pragma once

// Whole-app runs on the shipped local game service: the app is started by its own start hook
// on the harness's data folder and driven by taps at the widgets' places and the back key.

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "engine/ui/Widget.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/review/ReviewPrompt.h"
#include "plugins/shell/PlatformShell.h"
#include "src/app/AppDelegate.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/GameScene.h"
#include "src/scenes/GameOverScene.h"
#include "src/scenes/LevelSelectionLayer.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/ShipSelectionLayer.h"
#include "src/services/PlayServicesListener.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace flowtest {

using testsupport::EngineHarness;

/// The first layer of type T in the running scene, once no transition runs.
template <class T> T* runningLayer() {
    engine::Scene* scene = EngineHarness::runningScene();
    if (!scene || engine::Director::getInstance()->isTransitionRunning()) {
        return nullptr;
    }
    for (engine::Node* child : scene->getChildren()) {
        if (T* typed = dynamic_cast<T*>(child)) {
            return typed;
        }
    }
    return nullptr;
}

inline engine::Vec2 centreOf(engine::Node* node) {
    return node->convertToWorldSpace({node->getContentSize().width / 2, node->getContentSize().height / 2});
}

inline std::string text(const char* key) {
    return LocalizedStrings::getInstance()->get(key);
}

inline bool visible(engine::Node* node) {
    return node && node->isVisible();
}

class FlowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        plugins::PlatformShell::setOnlineOverride(true);
        harness.emplace();
    }
    void TearDown() override {
        engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        services().reset();
        plugins::PlatformShell::setOnlineOverride(std::nullopt);
        harness.reset();
        engine::Audio::setInstance(nullptr);
        resetSingletons();
    }

    static plugins::LocalGameServices& services() { return plugins::GameServices::local(); }

    /// Everything a process keeps in memory goes; what is on the data folder stays.
    static void resetSingletons() {
        plugins::GameServices::setBackend(nullptr);
        services().reset();
        plugins::ReviewPrompt::setGDPR(false);
        Config::getInstance()->reopen();
        TimelineLoader::getInstance()->unload();
        LocalizedStrings::getInstance()->reload();
        PlayServicesListener::getInstance()->reset();
        RunReport::getInstance()->clear();
        SceneRoutes::install();
    }

    /// Starts the app as the platform does, on the current data folder, and steps one frame.
    void launch() {
        resetSingletons();
        engine::Settings::getInstance()->reload();
        app = std::make_unique<AppDelegate>();
        ASSERT_TRUE(app->launch(harness->backend()));
        // Answers come at the next frame: the flows wait for them, not for a latency.
        services().setLatency(0.0);
        harness->stepFrames(1);
    }
    /// Stops the app and starts it again on the same data folder.
    void restart() {
        app.reset();
        engine::Director::getInstance()->reset();
        launch();
    }
    /// A fresh install on a new data folder, not started yet.
    void reinstall() {
        app.reset();
        harness.emplace();
    }
    void acceptPrivacyOnDisk() {
        engine::Settings::getInstance()->setBoolForKey("privacy", true);
        engine::Settings::getInstance()->flush();
    }

    /// Steps until the running scene shows a T (at most `seconds`), calling `each` every step.
    template <class T> T* waitFor(double seconds, const std::function<void()>& each = {}) {
        for (double t = 0.0; t < seconds; t += 0.1) {
            if (T* layer = runningLayer<T>()) {
                return layer;
            }
            if (each) {
                each();
            }
            harness->stepSeconds(0.1);
        }
        return runningLayer<T>();
    }
    /// Steps until `done` holds, at most `seconds`.
    bool waitUntil(double seconds, const std::function<bool()>& done) {
        for (double t = 0.0; t < seconds; t += 0.1) {
            if (done()) {
                return true;
            }
            harness->stepSeconds(0.1);
        }
        return done();
    }
    /// Taps the touchable, visible widget tagged `tag` in the running scene; false when there is none.
    bool tapWidget(int tag) {
        for (engine::Node* node : EngineHarness::findAllByTag(tag)) {
            auto* widget = dynamic_cast<engine::ui::Widget*>(node);
            if (widget && widget->isTouchEnabled() && shownOnScreen(widget)) {
                harness->tap(centreOf(widget));
                harness->stepFrames(1);
                return true;
            }
        }
        return false;
    }
    static bool shownOnScreen(engine::Node* node) {
        for (; node; node = node->getParent()) {
            if (!node->isVisible()) {
                return false;
            }
        }
        return true;
    }
    void tapCell(engine::ui::TableView* table, int index, int panelTag) {
        engine::ui::TableViewCell* cell = table->cellAtIndex(index);
        ASSERT_NE(cell, nullptr);
        harness->tap(centreOf(cell->getChildByTag(panelTag)));
        harness->stepFrames(1);
    }
    void back() {
        harness->key(engine::KeyCode::Back);
        harness->stepFrames(1);
    }

    /// From the menu: the connect item, the service's answer, and the signed-in popup closed.
    void signInFromMenu() {
        MenuLayer* menu = runningLayer<MenuLayer>();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
        ASSERT_TRUE(waitUntil(2.0, [&] { return visible(menu->getSignedinPopup()); }));
        EXPECT_TRUE(Config::getInstance()->isSignedIn());
        ASSERT_TRUE(tapWidget(MenuLayer::SIGNEDIN_OK));
        EXPECT_FALSE(visible(menu->getSignedinPopup()));
    }
    /// From the menu through level and ship selection into a game of the first level.
    GameScene* startFirstLevel() {
        if (!tapWidget(MenuLayer::PLAY)) {
            return nullptr;
        }
        LevelSelectionLayer* levels = waitFor<LevelSelectionLayer>(2.0);
        if (!levels) {
            return nullptr;
        }
        tapCell(levels->getTable(), 0, LevelSelectionLayer::tagCellPanel);
        ShipSelectionLayer* ships = waitFor<ShipSelectionLayer>(2.0);
        if (!ships) {
            return nullptr;
        }
        tapCell(ships->getTable(), 1, ShipSelectionLayer::tagCellPanel);
        return waitFor<GameScene>(3.0);
    }
    /// The autopilot flies the running game until its results show.
    GameOverScene* flyToResults() {
        Autopilot autopilot;
        autopilot.start();
        GameOverScene* results = waitFor<GameOverScene>(600.0);
        autopilot.stop();
        return results;
    }

    engine::RecordingAudioEngine audio;
    std::optional<EngineHarness> harness;
    std::unique_ptr<AppDelegate> app;
};

} // namespace flowtest

#pragma once

// The front end's world for one test: a headless director, the sprite sheet, fresh progress and
// strings, the local game service answering through the scheduler into PlayServicesListener, the
// device online, and the routes to scenes that live elsewhere replaced by named marker scenes.

#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/platform/SystemServices.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Toast.h"
#include "engine/ui/Widget.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/shell/PlatformShell.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/scenes/MenuLayer.h"
#include "src/services/PlayServicesListener.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace scenetest {

constexpr const char* levelsMark = "route_levels";
constexpr const char* practiceMark = "route_practice";

inline engine::Scene* markedScene(const char* mark) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(mark);
    return scene;
}

/// Keeps what the share dialog and the web view hand to the system.
class RecordingSystem : public engine::SystemServices {
public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool setClipboardText(const std::string& text) override {
        clipboard = text;
        return true;
    }
    std::string getClipboardText() override { return clipboard; }

    std::vector<std::string> opened;
    std::string clipboard;
};

class FrontEndFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The app's content scale, so sprites measure (and screenshots look) as on the phone.
        director()->setContentScaleFactor(800.0f / 960.0f);
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist"));
        LocalizedStrings::getInstance()->reload();
        engine::SystemServices::setInstance(&system);
        plugins::GameServices::setBackend(nullptr);
        services().reset();
        services().init();
        plugins::GameServices::setListener(PlayServicesListener::getInstance());
        services().setPresenter([this](const std::string& title, const std::vector<std::string>&) {
            presented.push_back(title);
        });
        config()->reopen();
        PlayServicesListener::getInstance()->reset();
        config()->loadFbs();
        plugins::PlatformShell::setOnlineOverride(true);
        Routes::installed().levelSelection = [] { return markedScene(levelsMark); };
        Routes::installed().practice = [] { return markedScene(practiceMark); };
    }

    void TearDown() override {
        SceneRoutes::install();
        plugins::PlatformShell::setOnlineOverride(std::nullopt);
        services().reset();
        engine::SystemServices::setInstance(nullptr);
        config()->reopen();
    }

    static plugins::LocalGameServices& services() { return plugins::GameServices::local(); }
    static Config* config() { return Config::getInstance(); }
    static engine::Settings* settings() { return engine::Settings::getInstance(); }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static const char* text(const char* key) { return LocalizedStrings::getInstance()->get(key); }
    static std::string runningName() {
        engine::Scene* scene = director()->getRunningScene();
        return scene ? scene->getName() : std::string();
    }
    /// The first layer of the running scene as T, or null.
    template <class T> static T* runningLayer() {
        engine::Scene* scene = director()->getRunningScene();
        if (!scene) {
            return nullptr;
        }
        for (engine::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<T*>(child)) {
                return layer;
            }
        }
        return nullptr;
    }

    void start(engine::Scene* scene) {
        ASSERT_NE(scene, nullptr);
        harness.run(scene);
        harness.stepFrames(1);
    }

    /// The last touchable widget tagged `tag` under the running scene (later buttons lie on top).
    static engine::ui::Widget* widget(int tag) {
        engine::ui::Widget* found = nullptr;
        for (engine::Node* node : testsupport::EngineHarness::findAllByTag(tag)) {
            auto* candidate = dynamic_cast<engine::ui::Widget*>(node);
            if (candidate && candidate->isTouchEnabled()) {
                found = candidate;
            }
        }
        return found;
    }
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace({size.width / 2, size.height / 2});
    }
    /// A finger down and up on the widget's centre, then one frame so a scene change takes place.
    void tap(int tag) {
        engine::ui::Widget* target = widget(tag);
        ASSERT_NE(target, nullptr) << "no touchable widget tagged " << tag;
        harness.tap(centreOf(target));
        harness.stepFrames(1);
    }
    void back() {
        harness.key(engine::KeyCode::Back);
        harness.stepFrames(1);
    }
    /// Long enough for the game service's answer (and a fade) to arrive.
    void waitForService() { harness.stepSeconds(services().getLatency() + 0.1); }
    void signIn() {
        plugins::GameServices::signIn(true);
        waitForService();
        ASSERT_TRUE(config()->isSignedIn());
    }
    static std::string toastText() { return engine::ui::Toast::currentText(); }

    /// Draws the running scene once offscreen and writes it to <build>/screenshots/<name>.png.
    void screenshot(const std::string& name) {
        const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
        std::filesystem::create_directories(dir);
        engine::OffscreenRenderer offscreen(engine::Size{540, 960});
        ASSERT_TRUE(offscreen.isValid());
        director()->setRenderer(&offscreen);
        harness.stepFrames(1);
        director()->setRenderer(nullptr);
        EXPECT_TRUE(offscreen.savePng(dir + "/" + name + ".png"));
    }

    testsupport::EngineHarness harness;
    RecordingSystem system;
    std::vector<std::string> presented;
};

/// True when the running scene is the main menu, with its settings popup open or not as `open`.
inline ::testing::AssertionResult menuWithSettings(MenuLayer* menu, bool open) {
    if (!menu) {
        return ::testing::AssertionFailure() << "not the menu";
    }
    const bool shown = menu->getSettingsPopup() && menu->getSettingsPopup()->isVisible();
    if (shown != open) {
        return ::testing::AssertionFailure() << "settings " << (shown ? "open" : "closed");
    }
    return ::testing::AssertionSuccess();
}

} // namespace scenetest

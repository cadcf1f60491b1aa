// The game in a window pauses a level when the window loses the focus to another window, as the
// browser's page does when it is left: the pause menu comes up. A replay playing in the window
// goes on as recorded.
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/Panel.h"
#include "src/app/AppDelegate.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "tests/engine/platform/sdl/SdlTestEvents.h"
#include "tests/engine/platform/sdl/SdlTestWindow.h"
#include "tests/support/TempFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace engine;

namespace {

GameScene* runningGame() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || Director::getInstance()->isTransitionRunning()) {
        return nullptr;
    }
    for (Node* child : scene->getChildren()) {
        if (auto* game = dynamic_cast<GameScene*>(child)) {
            return game;
        }
    }
    return nullptr;
}

} // namespace

TEST(FocusLossWindow, ALevelPausesWhenTheWindowLosesTheFocus) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testfiles::TempFolder data;
    FileUtils* files = FileUtils::getInstance();
    files->setAssetRoot(PYRELITH_ASSET_ROOT);
    files->setWritablePath(data.path());
    Settings::getInstance()->reload();
    Config::getInstance()->reopen();
    TimelineLoader::getInstance()->unload();
    ASSERT_TRUE(TimelineLoader::getInstance()->load());
    SceneRoutes::bootIntoGame(0, 0);

    Director* director = Director::getInstance();
    director->reset();
    SdlBackend::Options options;
    options.windowSize = Size{540, 960};
    options.hidden = true;
    options.drawing = DrawingChoice::Software;
    auto backend = std::make_unique<sdltest::ManualClockBackend>(options);
    {
        AppDelegate app;
        ASSERT_TRUE(app.launch(*backend));
        GameScene* game = nullptr;
        for (int frame = 0; frame < 60 * 60 && !game; ++frame) {
            backend->seconds += director->getStep();
            ASSERT_TRUE(backend->runOnce());
            game = runningGame();
        }
        ASSERT_NE(game, nullptr) << "the boot never handed over to the level";
        // Into the level a while: it runs, nothing paused it.
        for (int frame = 0; frame < 120; ++frame) {
            backend->seconds += director->getStep();
            ASSERT_TRUE(backend->runOnce());
        }
        ASSERT_FALSE(game->paused);

        auto loseFocus = [&] {
            SDL_Event lost = sdltest::windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            SDL_PushEvent(&lost);
            backend->seconds += director->getStep();
            ASSERT_TRUE(backend->runOnce());
        };
        // A replay playing follows its log alone: the focus lost changes nothing in its run.
        ASSERT_TRUE(director->startPlayback(InputLog{}));
        loseFocus();
        EXPECT_FALSE(game->paused);
        director->stopPlayback();

        loseFocus();
        EXPECT_TRUE(game->paused);
        ASSERT_NE(game->pauseMenu, nullptr);
        EXPECT_TRUE(game->pauseMenu->isVisible());
        sdltest::closeWindow(backend);
    }
    SceneRoutes::install();
    TextureCache::getInstance()->removeAllTextures();
    TimelineLoader::getInstance()->unload();
    Config::getInstance()->reopen();
}

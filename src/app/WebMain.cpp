// The browser's entry: the page's options, then the browser's platform installed (its page, text,
// sound, services, file calls and the data folder on IndexedDB at /data; the assets are preloaded at
// /assets), then the app on it.
// main returns once the loop is started; the page keeps the game running, so everything the loop
// uses lives in static storage.
#include "engine/app/Director.h"
#include "engine/app/Platform.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/WebBackend.h"
#include "engine/platform/web/WebDataFolder.h"
#include "engine/platform/web/WebFetch.h"
#include "engine/platform/web/WebPlatform.h"
#include "engine/scene/Scene.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/HttpGameServices.h"
#include "src/app/AppDelegate.h"
#include "src/app/PageOptions.h"
#include "src/app/RunMonitor.h"
#include "src/app/StartOptions.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/GameScene.h"
#include "src/game/Tutorial.h"

#include <memory>

namespace {

/// 1 when the running level or practice is paused (its pause menu or its question up), 0 when it
/// runs, -1 outside them.
int runningGamePaused() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    auto of = [](const engine::Node* node) {
        if (const auto* game = dynamic_cast<const GameScene*>(node)) {
            return game->paused ? 1 : 0;
        }
        if (const auto* practice = dynamic_cast<const Tutorial*>(node)) {
            return practice->isPracticePaused() ? 1 : 0;
        }
        return -1;
    };
    if (!scene) {
        return -1;
    }
    if (const int own = of(scene); own >= 0) {
        return own;
    }
    for (const engine::Node* child : scene->getChildren()) {
        if (const int found = of(child); found >= 0) {
            return found;
        }
    }
    return -1;
}

} // namespace

int main() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAppName(AppDelegate::dataFolderName);
    files->setAssetRoot(engine::WebDataFolder::assetRoot);
    PageOptions::Result page = PageOptions::parse(engine::WebBackend::pageOptions());

    engine::WebBackend::Options web;
    web.device = page.renderer == PageOptions::Renderer::Software ? engine::WebBackend::Device::Software
                 : page.renderer == PageOptions::Renderer::WebGl   ? engine::WebBackend::Device::WebGl
                                                                     : engine::WebBackend::Device::Auto;
    web.startHeld = engine::WebBackend::pageStartsHeld();
    static engine::WebPlatform platform(web);
    engine::Platform::install(platform.supply());
    engine::WebBackend& backend = platform.getBackend();

    if (page.options.level) {
        TimelineLoader* levels = TimelineLoader::getInstance();
        PageOptions::checkLevel(page, files->isFileExist(TimelineLoader::fileName) && levels->load()
                                          ? levels->getNbLevels()
                                          : 0);
    }
    for (const std::string& line : page.noticeLines()) {
        engine::WebBackend::notice(line);
    }
    if (!page.options.services.empty()) {
        // The online game service of the page's own origin, through the page's fetch.
        auto online = std::make_unique<plugins::HttpGameServices>(std::make_unique<engine::WebFetch>());
        if (!page.options.linkCode.empty()) {
            online->setLinkCode(page.options.linkCode);
        }
        if (page.options.newLinkCode) {
            online->requestLinkCode([](const std::string& code, const std::string& error) {
                engine::WebBackend::notice(code.empty() ? "No link code: " + error
                                                        : "Link code for another device: " + code +
                                                              " (valid 10 minutes; open the game there with ?services&link=" +
                                                              code + ")");
            });
        }
        plugins::GameServices::setBackend(std::move(online));
    }
    static Autopilot autopilot;
    StartOptions::apply(page.options, autopilot);

    backend.setSceneNamer(
        [] { return RunMonitor::sceneName(engine::Director::getInstance()->getRunningScene()); });
    backend.setPauseProbe(runningGamePaused);
    // A browser has no store page for the rating prompt to open.
    AppDelegate::setStoreless(true);
    static AppDelegate app;
    if (!app.launch(backend)) {
        engine::WebBackend::notice("The game could not start: this page has no canvas it can draw in.");
        return 1;
    }
    return backend.run(app);
}

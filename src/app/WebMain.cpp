// The browser's entry: the page's options, the browser's text, sound and services, the asset root
// preloaded at /assets and the data folder on IndexedDB at /data, then the app on the web backend.
// main returns once the loop is started; the page keeps the game running, so everything the loop
// uses lives in static storage.
#include "engine/audio/Audio.h"
#include "engine/base/Random.h"
#include "engine/platform/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "engine/platform/web/OpenAlAudioEngine.h"
#include "engine/platform/web/StbTextRasterizer.h"
#include "engine/platform/web/WebBackend.h"
#include "engine/platform/web/WebDataFolder.h"
#include "engine/platform/web/WebSystemServices.h"
#include "src/app/AppDelegate.h"
#include "src/app/PageOptions.h"
#include "src/app/RunMonitor.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/GameScene.h"

#include <cstdlib>
#include <random>

namespace {

/// After the boot, the game of the page's level and ship instead of the menus.
void routeToGame(const CommandLine::Options& options) {
    if (!options.level && !options.ship) {
        return;
    }
    SceneRoutes::bootIntoGame(options.level.value_or(0), options.ship.value_or(0));
}

} // namespace

int main() {
    static engine::StbTextRasterizer text;
    engine::TextRasterizer::setInstance(&text);
    static engine::WebSystemServices services;
    engine::SystemServices::setInstance(&services);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAppName(AppDelegate::dataFolderName);
    files->setAssetRoot(engine::WebDataFolder::assetRoot);
    engine::WebDataFolder::install();

    PageOptions::Result page = PageOptions::parse(engine::WebBackend::pageOptions());
    if (page.options.level) {
        TimelineLoader* levels = TimelineLoader::getInstance();
        PageOptions::checkLevel(page, files->isFileExist(TimelineLoader::fileName) && levels->load()
                                          ? levels->getNbLevels()
                                          : 0);
    }
    for (const std::string& line : page.notices) {
        engine::WebBackend::notice(line);
    }
    const CommandLine::Options& options = page.options;
    if (!options.lang.empty()) {
        engine::Language::setOverride(options.lang);
    }
    // Without a seed a fresh one is drawn, as on the desktop.
    const uint32_t seed = options.seed ? *options.seed : std::random_device{}();
    engine::Random::shared().seed(seed);
    std::srand(seed);
    RunReport::getInstance()->setSeed(seed);
    SceneRoutes::install();
    routeToGame(options);

    static engine::OpenAlAudioEngine audio;
    audio.open();
    engine::Audio::setInstance(&audio);

    static Autopilot autopilot;
    if (options.autopilot) {
        autopilot.start();
    }
    engine::WebBackend::Options web;
    web.software = page.software;
    web.startHeld = engine::WebBackend::pageStartsHeld();
    static engine::WebBackend backend(web);
    backend.setSceneNamer(
        [] { return RunMonitor::sceneName(engine::Director::getInstance()->getRunningScene()); });
    static AppDelegate app;
    if (!app.launch(backend)) {
        engine::WebBackend::notice("The game could not start: this page has no canvas it can draw in.");
        return 1;
    }
    return backend.run(app);
}

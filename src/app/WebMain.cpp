// The browser's entry: the page's options, the browser's text, sound and services, the asset root
// preloaded at /assets and the data folder on IndexedDB at /data, then the app on the web backend.
// main returns once the loop is started; the page keeps the game running, so everything the loop
// uses lives in static storage.
#include "engine/audio/Audio.h"
#include "engine/platform/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/OpenAlAudioEngine.h"
#include "engine/render/StbTextRasterizer.h"
#include "engine/platform/web/WebBackend.h"
#include "engine/platform/web/WebDataFolder.h"
#include "engine/platform/web/WebSystemServices.h"
#include "src/app/AppDelegate.h"
#include "src/app/PageOptions.h"
#include "src/app/RunMonitor.h"
#include "src/app/StartOptions.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"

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
    static Autopilot autopilot;
    StartOptions::apply(page.options, autopilot);

    static engine::OpenAlAudioEngine audio;
    audio.open();
    engine::Audio::setInstance(&audio);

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

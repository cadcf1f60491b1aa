// What the whole-run benchmarks share: one level flown by the autopilot from a fresh engine state,
// stepped headless until its results show.
#pragma once

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/GameScene.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchflight {

namespace fs = std::filesystem;

// Base of both generators' seeds. The engine's own gets this plus the level number, so level 3
// runs on 10, while std::srand gets 7 for every level.
constexpr uint32_t seed = 7;
// A level the bot cannot finish still ends: after this long it counts as flown.
constexpr uint64_t capFrames = 60ull * 900;

// The environment variable wins. Otherwise the path climbs two steps from the running executable,
// so /b/bench/tool gives /b/assets. If the link can't be read, the path is empty and the result is
// the relative "assets".
inline std::string assetRoot() {
    if (const char* env = std::getenv("PYRELITH_ASSETS")) {
        return env;
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "assets").string();
}

inline double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is a high-water mark for the whole process, so a later
    // level never shows less than an earlier one.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct LevelFlight {
    bool started = false;
    bool completed = false;
    uint64_t frames = 0;
    /// Wall-clock seconds of the slowest fixed step.
    double longestStep = 0.0;
};

/// One level from a fresh engine state; `renderer` (may be null) draws every frame.
inline LevelFlight flyLevel(int level, engine::Renderer* renderer, const fs::path& dataDir) {
    LevelFlight flight;
    engine::HeadlessBackend backend(engine::Size{540, 960});
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setBackend(&backend);
    director->setRenderer(renderer);
    engine::RefPtr<engine::View> view = backend.createView("bench");
    view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
    director->setView(view.get());

    // Whatever dataDir held is deleted, so pass a scratch directory. These overloads throw on
    // failure.
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(assetRoot());
    files->setSearchPaths({});
    files->setWritablePath(dataDir.string());
    engine::Settings::getInstance()->reload();
    engine::Random::shared().seed(seed + static_cast<uint32_t>(level));
    std::srand(seed);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();
    LocalizedStrings::getInstance()->reload();
    RunReport::getInstance()->clear();
    SceneRoutes::install();
    TimelineLoader* levels = TimelineLoader::getInstance();
    levels->unload();
    // Levels count from 0, so with 10 levels the last valid one is 9. Leaving here returns a
    // flight with started still false.
    if (!levels->load() || level >= levels->getNbLevels()) {
        return flight;
    }
    Config::getInstance()->currentLevel = level;
    engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun);
    if (!scene) {
        return flight;
    }
    director->runWithScene(scene);
    flight.started = true;
    {
        // The inner scope destroys the autopilot before the director is reset below.
        Autopilot autopilot;
        autopilot.start();
        // Stops at the end of the run or after 54,000 frames, whichever comes first.
        for (uint64_t frame = 0; frame < capFrames && !autopilot.isRunOver(); ++frame) {
            const auto t0 = std::chrono::steady_clock::now();
            // Only this call is timed; with a renderer set, the time includes drawing.
            backend.stepFrame();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            flight.longestStep = std::max(flight.longestStep, took);
        }
        autopilot.stop();
    }
    flight.frames = director->getTotalFrames();
    // Without a recorded game, completed stays false. Reaching distance 100 after a continue
    // doesn't count either.
    if (const RunReport::Game* game = RunReport::getInstance()->getGame()) {
        flight.completed = game->distance == 100 && !game->continued;
    }
    director->getScheduler()->setTimeScale(1.0f);
    director->reset();
    // The view is held by a local RefPtr and the renderer belongs to the caller, so the director
    // must not keep pointers to them after the return.
    director->setView(nullptr);
    director->setRenderer(nullptr);
    return flight;
}

} // namespace benchflight

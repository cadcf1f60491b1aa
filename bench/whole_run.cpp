// The autopilot flies every level of the level file back to back, each from a fresh director
// and fresh progress, stepped headless until its results show. Arg 0 steps without rendering;
// arg 1 also draws every frame with the software renderer into the offscreen surface.
// Counters:
//   sim_x         simulated seconds per wall-clock second over the whole run
//   sim_seconds   simulated seconds flown in all
//   completed     levels the bot got through
//   peak_rss_mb   the process's peak resident memory so far (getrusage ru_maxrss)
// Goals on one core: sim_x >= 300 without rendering, >= 30 with software rendering.
// The asset root is $PYRELITH_ASSETS, else the build's assets beside the bench folder.

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/platform/sdl/OffscreenRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "src/app/RunReport.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/GameScene.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t seed = 7;
// A level the bot cannot finish still ends: after this long it counts as flown.
constexpr uint64_t capFrames = 60ull * 900;

std::string assetRoot() {
    if (const char* env = std::getenv("PYRELITH_ASSETS")) {
        return env;
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "assets").string();
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct LevelFlight {
    bool started = false;
    bool completed = false;
    uint64_t frames = 0;
};

/// One level from a fresh engine state; `renderer` (may be null) draws every frame.
LevelFlight flyLevel(int level, engine::Renderer* renderer, const fs::path& dataDir) {
    LevelFlight flight;
    engine::HeadlessBackend backend(engine::Size{540, 960});
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setBackend(&backend);
    director->setRenderer(renderer);
    engine::RefPtr<engine::View> view = backend.createView("bench");
    view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
    director->setView(view.get());

    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(assetRoot());
    files->setSearchPaths({});
    files->setWritablePath(dataDir.string());
    engine::Settings::getInstance()->reloadForTests();
    engine::Random::shared().seed(seed + static_cast<uint32_t>(level));
    std::srand(seed);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
    Config::getInstance()->resetForTests();
    Config::getInstance()->loadFbs();
    LocalizedStrings::getInstance()->resetForTests();
    RunReport::getInstance()->resetForTests();
    TimelineLoader* levels = TimelineLoader::getInstance();
    levels->resetForTests();
    if (!levels->load() || level >= levels->getNbLevels()) {
        return flight;
    }
    Config::getInstance()->currentLevel = level;
    current_action = 0;
    engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun);
    if (!scene) {
        return flight;
    }
    director->runWithScene(scene);
    flight.started = true;
    {
        Autopilot autopilot;
        autopilot.start();
        for (uint64_t frame = 0; frame < capFrames && !autopilot.isRunOver(); ++frame) {
            backend.stepFrame();
        }
        autopilot.stop();
    }
    flight.frames = director->getTotalFrames();
    if (const RunReport::Game* game = RunReport::getInstance()->getGame()) {
        flight.completed = game->distance == 100 && !game->continued;
    }
    director->getScheduler()->setTimeScale(1.0f);
    director->reset();
    director->setView(nullptr);
    director->setRenderer(nullptr);
    return flight;
}

void BM_WholeRun(benchmark::State& state) {
    const bool software = state.range(0) != 0;
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    const fs::path dataDir = fs::temp_directory_path() / ("pyrelith-bench-run-" + std::to_string(::getpid()));
    TimelineLoader::getInstance()->resetForTests();
    engine::FileUtils::getInstance()->setAssetRoot(assetRoot());
    const int count =
        TimelineLoader::getInstance()->load() ? TimelineLoader::getInstance()->getNbLevels() : 0;
    if (count == 0) {
        state.SkipWithError("no level file under the asset root (set PYRELITH_ASSETS)");
        engine::Audio::setInstance(nullptr);
        return;
    }
    double simulated = 0.0;
    double wall = 0.0;
    int completed = 0;
    for (auto _ : state) {
        engine::OffscreenRenderer offscreen(engine::Size{540, 960});
        const auto t0 = std::chrono::steady_clock::now();
        double seconds = 0.0;
        for (int level = 0; level < count; ++level) {
            const LevelFlight flight = flyLevel(level, software ? &offscreen : nullptr, dataDir);
            if (!flight.started) {
                state.SkipWithError("a level could not be started");
                break;
            }
            seconds += static_cast<double>(flight.frames) / 60.0;
            completed += flight.completed ? 1 : 0;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        simulated += seconds;
        wall += elapsed;
    }
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    engine::Audio::setInstance(nullptr);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["sim_x"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["sim_seconds"] = simulated / iterations;
    state.counters["completed"] = completed / iterations;
    state.counters["peak_rss_mb"] = peakRssMb();
}

BENCHMARK(BM_WholeRun)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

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

#include "bench/BenchFlight.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/OffscreenRenderer.h"
#include "src/data/TimelineLoader.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace benchflight;

void BM_WholeRun(benchmark::State& state) {
    const bool software = state.range(0) != 0;
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    const fs::path dataDir = fs::temp_directory_path() / ("pyrelith-bench-run-" + std::to_string(::getpid()));
    TimelineLoader::getInstance()->unload();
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

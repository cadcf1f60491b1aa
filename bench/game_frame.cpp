// Cost of one game frame in the busiest stretch of the boss level (the last level of the file).
//
// A scouting pass plays the level from its start with a shielded ship that a bot steers under
// the lowest breakable, and finds the 5 s window with the most nodes and particles in the scene. Each
// benchmark then replays the same run (same seed, same inputs) to the start of that window and
// times every frame of it, either stepped headless without rendering or stepped and drawn by the
// software renderer into the offscreen surface. Counters:
//   p50_ms, p99_ms   milliseconds per frame over the window
//   load             average nodes plus live particles in the scene over the window
//   peak_rss_mb      the process's peak resident memory so far
// Goals: p99 < 1 ms without rendering, < 6 ms with software rendering, peak RSS < 96 MB.
//
// With a display (run under Xvfb: bench_window --gpu-frame does), BM_GameFrameGpu draws each frame
// of the same window through a window forced onto SDL's accelerated renderer (OpenGL; llvmpipe
// where the GL is a software one), vsync off, and then the very same triangles once more straight
// through SDL_RenderGeometryRaw on that renderer (BareSdlReplay.h). Counters, per frame:
//   engine_ms   scene visit, batching, the device's SDL calls and the present
//   bare_ms     clear, one SDL_RenderGeometryRaw per batch and the present, nothing else
//   ratio       engine_ms / bare_ms (goal: within 1.15)
//   batches, triangles   what a frame hands to SDL, on average
// The asset root is $PYRELITH_ASSETS, else the build's assets beside the bench folder.

#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "src/game/Ship.h"
#include "bench/BareSdlReplay.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t seed = 2026;
constexpr int windowFrames = 300;
constexpr int scoutFrames = 60 * 240;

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

/// Nodes plus live particles: what a frame has to step and draw.
int countLoad(engine::Node* root) {
    int n = 0;
    root->walkInDrawOrder([&n](engine::Node* node) {
        ++n;
        if (auto* particles = dynamic_cast<engine::ParticleSystem*>(node)) {
            n += static_cast<int>(particles->getParticleCount());
        }
    });
    return n;
}

/// One reproducible boss-level run: fresh engine state, progress and seed each time.
class BossRun {
public:
    BossRun() : backend(engine::Size{540, 960}) {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        director->setBackend(&backend);
        director->setRenderer(nullptr);
        view = backend.createView("bench");
        view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
        director->setView(view.get());

        dataDir = fs::temp_directory_path() / ("pyrelith-bench-" + std::to_string(::getpid()));
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setAssetRoot(assetRoot());
        files->setSearchPaths({});
        files->setWritablePath(dataDir.string());
        engine::Settings::getInstance()->reload();
        engine::Random::shared().seed(seed);
        std::srand(seed);

        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        LocalizedStrings::getInstance()->reload();
        RunReport::getInstance()->clear();
        SceneRoutes::install();
        TimelineLoader* levels = TimelineLoader::getInstance();
        levels->unload();
        ok = levels->load() && levels->getNbLevels() > 0;
        if (!ok) {
            return;
        }
        Config::getInstance()->currentLevel = levels->getNbLevels() - 1;
        engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun);
        ok = scene != nullptr;
        if (ok) {
            director->runWithScene(scene);
            game = dynamic_cast<GameScene*>(scene->getChildren().front());
            backend.stepFrame();
            backend.touchBegan(finger);
        }
    }
    ~BossRun() {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        director->setView(nullptr);
        director->setRenderer(nullptr);
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    BossRun(const BossRun&) = delete;
    BossRun& operator=(const BossRun&) = delete;

    /// The bot's input for the next frame, then the frame itself (drawn when a renderer is set).
    void frame() {
        if (game && game->ship && game->getParent() && !game->isPaused()) {
            if (!game->ship->shielded) {
                game->ship->addShield();
            }
            steer();
        }
        backend.stepFrame();
    }
    /// The action the playback has reached; -1 without a game.
    int action() const { return game ? game->current_action : -1; }
    int nodes() const {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        return scene ? countLoad(scene) : 0;
    }

    bool ok = false;

private:
    void steer() {
        float targetX = game->ship->getPositionX();
        float lowest = std::numeric_limits<float>::max();
        for (engine::Node* child : game->getChildren()) {
            if (child->getTag() == 8 && child->getPositionY() < lowest) {
                lowest = child->getPositionY();
                targetX = child->getPositionX();
            }
        }
        float drag = (targetX - game->ship->getPositionX()) / (game->swipeSpeed * game->visibleSize.width);
        drag = std::clamp(drag, -30.0f, 30.0f);
        if (std::abs(drag) < 0.5f) {
            return;
        }
        if (fingerAt.x + drag < 20.0f || fingerAt.x + drag > 520.0f) {
            backend.touchEnded(fingerAt);
            fingerAt = finger;
            backend.touchBegan(fingerAt);
        }
        fingerAt.x += drag;
        backend.touchMoved(fingerAt);
    }

    static constexpr engine::Vec2 finger{270.0f, 300.0f};
    engine::HeadlessBackend backend{engine::Size{540, 960}};
    engine::RefPtr<engine::View> view;
    fs::path dataDir;
    GameScene* game = nullptr;
    engine::Vec2 fingerAt = finger;
};

/// First frame of the 5 s window with the highest load; computed once per process.
int busiestStart() {
    static int start = [] {
        BossRun run;
        if (!run.ok) {
            return -1;
        }
        std::vector<int> counts;
        counts.reserve(scoutFrames);
        for (int i = 0; i < scoutFrames; ++i) {
            run.frame();
            counts.push_back(run.nodes());
            if (std::getenv("PYRELITH_BENCH_TRACE") && i % 600 == 0) {
                std::fprintf(stderr, "%5.1f s: load %d, action %d\n", i / 60.0, counts.back(),
                             run.action());
            }
        }
        long sum = 0;
        long best = -1;
        int bestStart = 0;
        for (int i = 0; i < scoutFrames; ++i) {
            sum += counts[static_cast<size_t>(i)];
            if (i >= windowFrames) {
                sum -= counts[static_cast<size_t>(i - windowFrames)];
            }
            if (i + 1 >= windowFrames && sum > best) {
                best = sum;
                bestStart = i + 1 - windowFrames;
            }
        }
        std::fprintf(stderr, "busiest window: frames %d..%d (%.1f s), load %.0f on average\n", bestStart,
                     bestStart + windowFrames, bestStart / 60.0, static_cast<double>(best) / windowFrames);
        return bestStart;
    }();
    return start;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

void BM_GameFrame(benchmark::State& state) {
    const bool software = state.range(0) != 0;
    const int start = busiestStart();
    if (start < 0) {
        state.SkipWithError("no level file under the asset root (set PYRELITH_ASSETS)");
        return;
    }
    std::vector<double> ms;
    double nodeSum = 0.0;
    for (auto _ : state) {
        BossRun run;
        if (!run.ok) {
            state.SkipWithError("the boss level could not be started");
            return;
        }
        for (int i = 0; i < start; ++i) {
            run.frame();
        }
        engine::OffscreenRenderer offscreen(engine::Size{540, 960});
        if (software) {
            engine::Director::getInstance()->setRenderer(&offscreen);
        }
        double total = 0.0;
        for (int i = 0; i < windowFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            run.frame();
            const auto t1 = std::chrono::steady_clock::now();
            const double frameMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
            ms.push_back(frameMs);
            total += frameMs;
            nodeSum += run.nodes();
        }
        engine::Director::getInstance()->setRenderer(nullptr);
        state.SetIterationTime(total / 1000.0 / windowFrames);
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["load"] = nodeSum / static_cast<double>(ms.size());
    state.counters["peak_rss_mb"] = peakRssMb();
}

// Arg 0: stepped headless without rendering; 1: with the software renderer into the offscreen surface.
BENCHMARK(BM_GameFrame)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

std::unique_ptr<engine::SdlBackend> gpuWindow;

void BM_GameFrameGpu(benchmark::State& state) {
    const int start = busiestStart();
    if (start < 0) {
        state.SkipWithError("no level file under the asset root (set PYRELITH_ASSETS)");
        return;
    }
    engine::BatchRenderer& renderer = gpuWindow->getBatchRenderer();
    auto* device = dynamic_cast<engine::SdlRenderDevice*>(renderer.getDevice());
    if (!device) {
        state.SkipWithError("no SDL device");
        return;
    }
    // Every frame is drawn, even one that repeats the last: each must be timed.
    renderer.setSkipUnchangedFrames(false);
    engine::RenderFrame frame;
    frame.designSize = engine::Size{540, 960};
    frame.frameSize = gpuWindow->getOutputSize();
    frame.viewport = engine::Rect{0, 0, frame.frameSize.width, frame.frameSize.height};
    double engineSeconds = 0.0, bareSeconds = 0.0, batches = 0.0, triangles = 0.0;
    std::size_t frames = 0;
    for (auto _ : state) {
        BossRun run;
        if (!run.ok) {
            state.SkipWithError("the boss level could not be started");
            return;
        }
        for (int i = 0; i < start; ++i) {
            run.frame();
        }
        double iteration = 0.0;
        for (int i = 0; i < windowFrames; ++i) {
            // The step draws nothing (the director has no renderer); the frame is drawn here.
            run.frame();
            engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
            auto draw = [&] {
                const auto t0 = std::chrono::steady_clock::now();
                renderer.beginFrame(frame);
                scene->visit(renderer, engine::AffineTransform::identity(), 255, engine::Color3B::white());
                renderer.endFrame();
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            };
            // Every other frame the bare replay goes first (after an untimed draw that builds the
            // batches), so neither side always follows the other's work on the GL's threads.
            double drawn = 0.0;
            if (i % 2 == 0) {
                drawn = draw();
                bareSeconds += benchbare::replayThroughSdl(renderer, *device, true);
            } else {
                draw();
                bareSeconds += benchbare::replayThroughSdl(renderer, *device, true);
                drawn = draw();
            }
            engineSeconds += drawn;
            iteration += drawn;
            batches += static_cast<double>(renderer.getBatches().size());
            triangles += static_cast<double>(renderer.getIndices().size() / 3);
            ++frames;
        }
        state.SetIterationTime(iteration / windowFrames);
    }
    const double n = static_cast<double>(frames);
    state.counters["engine_ms"] = engineSeconds / n * 1e3;
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0.0;
    state.counters["batches"] = batches / n;
    state.counters["triangles"] = triangles / n;
    state.SetLabel(gpuWindow->getRenderDriverName());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The accelerated renderer only where a display is there, whatever GL the machine has.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        engine::SdlBackend::Options options;
        options.windowSize = engine::Size{540, 960};
        options.vsync = false;
        options.drawing = engine::DrawingChoice::Gpu;
        gpuWindow = std::make_unique<engine::SdlBackend>(options);
        if (gpuWindow->createView("bench_game_frame")) {
            benchmark::RegisterBenchmark("BM_GameFrameGpu", BM_GameFrameGpu)
                ->Iterations(2)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        } else {
            gpuWindow.reset();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gpuWindow.reset();
    return 0;
}

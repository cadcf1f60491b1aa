// Rendering cost of a busy frame: 2,000 sprites from one sheet plus 20 bitmap-font labels at
// 540 × 960. For the offscreen software surface, and for SDL's default renderer when a display
// is available (run under `xvfb-run -a` on a machine without one), each frame reports:
//   engine_ms   scene visit, transforms and batch building (everything before the device)
//   draw_ms     handing the batches to SDL and flushing / presenting
//   bare_ms     the same prebuilt triangles through SDL_RenderGeometryRaw alone (clear, draw, flush)
//   ratio       (engine_ms + draw_ms) / bare_ms
// The offscreen device draws with the engine's own rasterizer (engine/render/SoftwareRasterizer),
// so there bare_ms is what SDL's software triangles would take for the same frame and a ratio
// below 1 is the speed-up; for the window both sides go through SDL.
//   draw_calls  per frame; the sprites and the labels use two textures and one blend mode
// BM_EngineCpu times the engine part alone, without any device.

#include "engine/base/RefPtr.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/PngFile.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/BatchRenderer.h"
#include "engine/render/PixelTexture.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "bench/BareSdlReplay.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int spriteCount = 2000;
constexpr int labelCount = 20;

std::vector<uint8_t> sheetPixels(int w, int h) {
    // 8 × 4 frames of 64 × 64: a coloured disc with a soft edge on transparent pixels.
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int frame = (y / 64) * 8 + x / 64;
            const float dx = static_cast<float>(x % 64) - 31.5f, dy = static_cast<float>(y % 64) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(80 + frame * 5);
            p[1] = static_cast<uint8_t>(255 - frame * 7);
            p[2] = static_cast<uint8_t>(frame * 8);
            p[3] = d < 28 ? 255 : d < 31 ? static_cast<uint8_t>((31 - d) * 85) : 0;
        }
    }
    return px;
}

std::string writeCharMap() {
    const std::string path = (std::filesystem::temp_directory_path() / "bench_render_charmap.png").string();
    std::vector<uint8_t> px(160 * 96 * 4, 0);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool ink =
                (x % 10) > 1 && (x % 10) < 8 && (y % 16) > 2 && (y % 16) < 13 && (x + y) % 3 != 0;
            if (ink && !(x < 10 && y < 16)) {
                uint8_t* p = &px[(static_cast<std::size_t>(y) * 160 + x) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
    PngFile::write(path, 160, 96, px);
    return path;
}

/// The benchmark's scene, built once and shown by the director.
class World {
public:
    static World& get() {
        static World world;
        return world;
    }
    Scene* scene() const { return _scene.get(); }
    RenderFrame frame() const {
        RenderFrame f;
        f.designSize = Size{540, 960};
        f.frameSize = Size{540, 960};
        f.viewport = Rect{0, 0, 540, 960};
        return f;
    }

private:
    World() {
        Director* director = Director::getInstance();
        _view = View::create("bench", Size{540, 960});
        _view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
        director->setView(_view.get());
        _sheet = PixelTexture::create("bench-sheet", 512, 256, sheetPixels(512, 256));
        _scene = Scene::create();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0, 540), y(0, 960), angle(0, 360), scale(0.4f, 1.0f);
        for (int i = 0; i < spriteCount; ++i) {
            const int f = i % 32;
            Sprite* s = Sprite::createWithSpriteFrame(SpriteFrame::create(
                _sheet.get(), Rect{static_cast<float>(f % 8) * 64, static_cast<float>(f / 8) * 64, 64, 64}));
            s->setPosition(x(rng), y(rng));
            s->setRotation(angle(rng));
            s->setScale(scale(rng));
            if (i % 5 == 0) {
                s->setOpacity(160);
            }
            _scene->addChild(s);
        }
        const std::string map = writeCharMap();
        for (int i = 0; i < labelCount; ++i) {
            LabelAtlas* label = LabelAtlas::create("SCORE " + std::to_string(1000 * i + 7), map, 10, 16, ' ');
            label->setPosition(270, 40.0f + static_cast<float>(i) * 45.0f);
            label->setScale(2.0f);
            _scene->addChild(label, 10);
        }
        director->runWithScene(_scene.get());
        director->mainLoop();
    }

    RefPtr<View> _view;
    RefPtr<PixelTexture> _sheet;
    RefPtr<Scene> _scene;
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void BM_EngineCpu(benchmark::State& state) {
    World& world = World::get();
    BatchRenderer renderer;
    const RenderFrame frame = world.frame();
    for (auto _ : state) {
        renderer.beginFrame(frame);
        world.scene()->visit(renderer, AffineTransform::identity(), 255, Color3B::white());
        benchmark::DoNotOptimize(renderer.getVertices().data());
    }
    state.counters["batches"] = static_cast<double>(renderer.getBatches().size());
    state.counters["triangles"] = static_cast<double>(renderer.getIndices().size() / 3);
}

/// One frame through `renderer` (whose device must be an SdlRenderDevice), timed in its parts,
/// then the same triangles replayed straight into SDL.
void frameAgainstBare(benchmark::State& state, BatchRenderer& renderer, const RenderFrame& frame,
                      bool present) {
    World& world = World::get();
    auto* device = dynamic_cast<SdlRenderDevice*>(renderer.getDevice());
    if (!device) {
        state.SkipWithError("no SDL device");
        return;
    }
    // The same frame again and again: every one must really be drawn to be timed.
    renderer.setSkipUnchangedFrames(false);
    double engine = 0, draw = 0, bare = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        renderer.beginFrame(frame);
        world.scene()->visit(renderer, AffineTransform::identity(), 255, Color3B::white());
        const double e = since(t0);
        auto t1 = Clock::now();
        renderer.endFrame();
        const double d = since(t1);

        // The same batches, already built, through SDL alone.
        const double b = benchbare::replayThroughSdl(renderer, *device, present);

        engine += e;
        draw += d;
        bare += b;
        calls = renderer.getLastFrameStats().drawCalls;
        state.SetIterationTime(e + d);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine / n * 1e3;
    state.counters["draw_ms"] = draw / n * 1e3;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = bare > 0 ? (engine + draw) / bare : 0;
    state.counters["draw_calls"] = static_cast<double>(calls);
    state.counters["failed"] = static_cast<double>(renderer.getLastFrameStats().failedCalls);
}

void BM_FrameOffscreen(benchmark::State& state) {
    World::get();
    OffscreenRenderer offscreen(Size{540, 960});
    frameAgainstBare(state, offscreen, World::get().frame(), false);
    state.SetLabel("software surface");
}

std::unique_ptr<SdlBackend> window;

void BM_FrameWindow(benchmark::State& state) {
    World::get();
    frameAgainstBare(state, window->getBatchRenderer(), World::get().frame(), true);
    state.SetLabel(window->getRenderDriverName());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_EngineCpu", BM_EngineCpu)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FrameOffscreen", BM_FrameOffscreen)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // A window only where a display is there; vsync off so presenting does not wait for the screen.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        SdlBackend::Options options;
        options.windowSize = Size{540, 960};
        options.vsync = false;
        // The accelerated renderer against bare SDL, whatever GL the machine has.
        options.drawing = DrawingChoice::Gpu;
        window = std::make_unique<SdlBackend>(options);
        if (View* view = window->createView("bench_render")) {
            (void)view;
            benchmark::RegisterBenchmark("BM_FrameWindow", BM_FrameWindow)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        } else {
            window.reset();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}

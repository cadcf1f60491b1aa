// The engine sample: draws SampleScene headless into an offscreen surface and writes a PNG, or
// shows it in a window.
//
//   sample_scene [--out DIR] [--screenshot FILE] [--font FILE]      headless, one PNG
//   sample_scene --window [--frames N] [--font FILE]                 a window until closed (or N frames)

#include "examples/SampleScene.h"

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/platform/sdl/SdlTextRasterizer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace engine;

namespace {

// Holds the values used when an option is absent. An empty `screenshot` means a file in `outDir`,
// and zero `frames` means no limit.
struct Args {
    std::string outDir = std::filesystem::temp_directory_path().string();
    std::string screenshot;
    std::string font = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
    bool window = false;
    long frames = 0;
};

// Keeps its own copy of the arguments, so it does not depend on the caller's object when the
// launch hook runs.
class SampleApp : public Application {
public:
    explicit SampleApp(const Args& args) : _args(args) {}
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        View* view = director->getBackend()->createView("pyrelith sample");
        if (!view) {
            // False here, or below when the scene cannot be built, reports the launch as failed.
            return false;
        }
        director->setView(view);
        view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
        Scene* scene = SampleScene::create(_args.outDir, _args.font);
        if (!scene) {
            return false;
        }
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { Director::getInstance()->startAnimation(); }

private:
    Args _args;
};

int runWindow(const Args& args) {
    SdlBackend backend;
    SampleApp app(args);
    if (!app.launch(backend)) {
        std::fprintf(stderr, "sample_scene: no window could be opened\n");
        return 1;
    }
    long frames = 0;
    while (backend.runOnce()) {
        // Reaching the limit only asks the director to end; the loop itself stops when runOnce()
        // returns false. With no limit it runs until the window is closed.
        if (args.frames > 0 &&
            Director::getInstance()->getTotalFrames() >= static_cast<uint64_t>(args.frames)) {
            Director::getInstance()->end();
        }
        ++frames;
    }
    return 0;
}

// Draws one frame without a window. The view and the renderer are given to the director before the
// scene is built and run, and the picture is saved before the director is ended.
int runHeadless(const Args& args) {
    Director* director = Director::getInstance();
    RefPtr<View> view(View::create("pyrelith sample", Size{540, 960}));
    view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
    director->setView(view.get());
    OffscreenRenderer offscreen(Size{540, 960});
    if (!offscreen.isValid()) {
        return 1;
    }
    director->setRenderer(&offscreen);
    Scene* scene = SampleScene::create(args.outDir, args.font);
    if (!scene) {
        std::fprintf(stderr, "sample_scene: the sample images could not be written to %s\n",
                     args.outDir.c_str());
        return 1;
    }
    director->runWithScene(scene);
    // A single pass draws the frame that savePng() writes and the statistics describe.
    director->mainLoop();
    const std::string out = args.screenshot.empty() ? args.outDir + "/sample_scene.png" : args.screenshot;
    const bool saved = offscreen.savePng(out);
    const auto& stats = offscreen.getLastFrameStats();
    std::printf("%s: %zu draw calls, %zu triangles\n", out.c_str(), stats.drawCalls, stats.triangles);
    director->end();
    director->mainLoop();
    // `offscreen` is a local object, so the director must let go of it before this function
    // returns. That comes after the last mainLoop() pass, which still runs with the renderer set.
    director->setRenderer(nullptr);
    // Success needs both a written PNG and a frame without failed draw calls, so a script can rely
    // on the exit code.
    return saved && stats.failedCalls == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Static, so the rasterizer outlives everything in main() that may draw text; it is installed
    // before any label is created.
    static SdlTextRasterizer text;
    TextRasterizer::setInstance(&text);
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option. At the end of the line it yields an empty string.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--out") {
            args.outDir = value();
        } else if (a == "--screenshot") {
            args.screenshot = value();
        } else if (a == "--font") {
            args.font = value();
        } else if (a == "--window") {
            args.window = true;
        } else if (a == "--frames") {
            // Text that is not a number, or a missing value, becomes 0 and so means no limit.
            args.frames = std::strtol(value().c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: sample_scene [--out DIR] [--screenshot FILE] [--font FILE] [--window "
                         "[--frames N]]\n");
            return 2;
        }
    }
    // A font path that is not a file is emptied, which makes the scene skip its TrueType label.
    if (!std::filesystem::is_regular_file(args.font)) {
        args.font.clear();
    }
    return args.window ? runWindow(args) : runHeadless(args);
}

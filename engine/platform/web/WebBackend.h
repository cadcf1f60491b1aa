#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/app/Backend.h"
#include "engine/app/Lifecycle.h"
#include "engine/platform/View.h"
#include "engine/platform/web/WebInput.h"
#include "engine/render/BatchRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class CanvasRenderDevice;
class View;
class WebGlRenderDevice;

/// The browser platform: the page's canvas, sized from its CSS box × devicePixelRatio on every
/// resize and orientation change with the design area letterboxed in it (show-all); WebGL2 (or the
/// software rasterizer into a 2D canvas); the mouse as touch 0 and fingers as touches 1..; the
/// desktop's keys; the page hidden or shown as the app's background and foreground. Its loop runs
/// on requestAnimationFrame and hands Director::advance the real time since the last frame, so
/// the fixed steps are the desktop's.
class WebBackend : public Backend {
public:
    /// Which device draws: Auto takes WebGL2 unless the browser's WebGL is itself drawn in
    /// software (a major performance caveat, or SwiftShader, llvmpipe or softpipe as the renderer),
    /// where the engine's rasterizer costs the page a fraction of the CPU.
    enum class Device { Auto, WebGl, Software };

    struct Options {
        Device device = Device::Auto;
        /// Do not follow the clock until hold(false) (tests step the game themselves).
        bool startHeld = false;
    };

    explicit WebBackend(const Options& options);
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    /// Sizes the canvas and makes the device: WebGL2 unless software was asked for, Auto finds
    /// WebGL drawn in software, or WebGL2 is missing (then the software renderer, with a notice on
    /// the page). A second call returns the same view.
    View* createView(const std::string& name) override;
    Renderer& getRenderer() override { return _renderer; }
    double now() const override;
    /// Starts the requestAnimationFrame loop and returns at once; the page keeps the game running.
    int run(Application& app) override;
    /// A page has nothing to quit to: the loop never ends on the game's say-so.
    bool canQuit() const override { return false; }

    /// "webgl" or "software" once the view exists.
    const char* getRendererName() const;
    /// Why that renderer: "asked" (the page's option), "default", "software-webgl" (Auto found
    /// WebGL drawn in software) or "no-webgl2".
    const char* getRendererReason() const { return _rendererReason; }
    bool isInBackground() const { return _lifecycle.isInBackground(); }

    /// One frame of the loop: the real time since the last one goes to Director::advance.
    void frame();
    /// Stops (true) or resumes following the clock; no time is owed for the pause.
    void hold(bool held);
    /// Runs `steps` fixed steps, each drawn, whatever the clock says.
    void step(int steps);
    /// The last frame drawn, RGBA rows from the top.
    std::vector<uint8_t> capturePixels(int& width, int& height);
    uint64_t getFramesDrawn() const { return _renderer.getFramesDrawn(); }
    /// What the page's Module.pyrelith.scene() answers.
    void setSceneNamer(std::function<std::string()> namer) { _sceneNamer = std::move(namer); }
    std::string sceneName() const { return _sceneNamer ? _sceneNamer() : std::string(); }
    /// What the page's Module.pyrelith.paused() answers: 1 paused, 0 running, -1 no level.
    void setPauseProbe(std::function<int()> probe) { _pauseProbe = std::move(probe); }
    int pausedState() const { return _pauseProbe ? _pauseProbe() : -1; }

    /// The page's options (Module.pyrelithOptions, else the address's query string), decoded, in order.
    static std::vector<std::pair<std::string, std::string>> pageOptions();
    /// Module.pyrelithStartHeld: the game waits for Module.pyrelith.hold(false) or step(n).
    static bool pageStartsHeld();
    /// One line for the player on the page (Module.pyrelithNotice), and on the console.
    static void notice(const std::string& text);

    // Called by the page's event handlers.
    void onMouse(int phase, float cssX, float cssY);
    void onTouch(int phase, long identifier, float cssX, float cssY);
    bool onKey(const std::string& key, const std::string& code, bool pressed, bool repeat);
    void onVisibility(bool hidden);
    void onBlur();
    /// The system's back (the history's popstate: a phone's back gesture or button) as the back key.
    void onHistoryBack();
    void updateCanvasSize();

private:
    /// Notes when the first frame was drawn (the page's firstFrameAt).
    class CountingRenderer : public BatchRenderer {
    public:
        void endFrame() override;
    };

    void enterBackground();
    void enterForeground();

    Options _options;
    CountingRenderer _renderer;
    std::unique_ptr<WebGlRenderDevice> _gl;
    std::unique_ptr<CanvasRenderDevice> _canvas;
    RefPtr<View> _view;
    WebInput _input;
    Size _cssSize;
    Lifecycle _lifecycle;
    bool _held = false;
    bool _running = false;
    double _lastAdvance = -1.0;
    const char* _rendererReason = "";
    std::function<std::string()> _sceneNamer;
    std::function<int()> _pauseProbe;
};

} // namespace engine

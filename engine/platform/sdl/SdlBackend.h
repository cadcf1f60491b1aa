#pragma once

#include "engine/base/Size.h"
#include "engine/app/Backend.h"
#include "engine/app/Lifecycle.h"
#include "engine/platform/sdl/DrawingPath.h"
#include "engine/render/BatchRenderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Application;
class View;

/// The desktop (and later phone) platform: one resizable window named by the app, the design area
/// letterboxed in it by the view's policy, batched triangles through the SDL renderer, mouse and
/// fingers as touches, Escape / Backspace / Android back as the back key, minimise and restore as
/// the app's background and foreground hooks, the focus lost to another window as its lose-focus
/// hook, closing the window as an orderly end.
///
/// The loop hands the director the real time that passed (Director::advance runs the fixed steps
/// it owes) at most once per simulation step: where vsync does not hold it back it sleeps until the
/// next step is due, so it never spins a core. In the background it draws nothing and only waits
/// for events.
class SdlBackend : public Backend {
public:
    struct Options {
        /// Window size in screen coordinates, exactly; zero: `fitSize`, shrunk to fit the display.
        Size windowSize;
        /// The size the window asks for when `windowSize` is zero (the app's design size), shrunk
        /// to fit the display's usable area with its aspect kept; zero: 90 % of that area.
        Size fitSize;
        bool vsync = true;
        /// No window on screen (tests under a dummy video driver).
        bool hidden = false;
        /// Frames are drawn but not shown, so readPixels sees the last one on every renderer
        /// (tests of what the window draws).
        bool keepFrames = false;
        /// Auto: the accelerated renderer on a hardware GL (or Direct3D, Metal), the engine's own
        /// rasterizer where the only GL is a software one, decided before GL is loaded where the
        /// machine shows it (no GPU device, LIBGL_ALWAYS_SOFTWARE), else by the GL renderer's name.
        DrawingChoice drawing = DrawingChoice::Auto;
        /// Runs once, right after the first frame is presented: what the first frame does not
        /// need (the audio device and its sounds) starts here, so the window shows sooner.
        std::function<void()> afterFirstFrame;
    };

    SdlBackend();
    explicit SdlBackend(const Options& options);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    /// Opens the window and its renderer; nullptr (reported once) when SDL video cannot start.
    /// A second call returns the same view.
    View* createView(const std::string& name) override;
    Renderer& getRenderer() override { return _renderer; }
    BatchRenderer& getBatchRenderer() { return _renderer; }
    double now() const override;
    /// The clock now() reads, usable before any backend exists (SDL's performance counter).
    static double clockSeconds();
    int run(Application& app) override;

    /// Handles every queued SDL event (touches, keys, window state, quit).
    void pollEvents();
    /// One turn of the loop: events, then a frame when one is due, else a wait until it is.
    /// False once the director has ended.
    bool runOnce();

    bool hasWindow() const;
    bool isInBackground() const { return _lifecycle.isInBackground(); }
    /// Window size in screen coordinates (mouse events use these).
    Size getWindowSize() const;
    /// Drawable size in pixels.
    Size getOutputSize() const;
    /// Resizes the window (screen coordinates); the view follows when SDL reports the new size.
    void setWindowSize(const Size& size);
    /// True when the renderer presents in step with the display.
    bool isVsync() const;
    /// The renderer's output as RGBA rows (top row first); empty when it cannot be read. With
    /// `keepFrames` this is the last frame drawn.
    std::vector<uint8_t> readPixels(int& width, int& height) const;
    /// Name of the SDL render driver in use ("" before the window exists).
    std::string getRenderDriverName() const;
    /// How the window will draw, in place of the options' choice; taken when the window is made
    /// (createView), so an app may choose from its settings once its data folder is known.
    void setDrawingChoice(DrawingChoice drawing) { _options.drawing = drawing; }
    /// The path the window draws with and why it was taken (meaningful once the window exists).
    DrawingPath getDrawingPath() const { return _drawingPath; }
    const std::string& getDrawingReason() const { return _drawingReason; }

    /// Moments of the start on now()'s clock (0 until they happen): SDL video started, renderer
    /// made, first frame presented.
    struct StartTimes {
        double videoStarted = 0.0;
        double rendererMade = 0.0;
        double firstFrame = 0.0;
    };
    const StartTimes& getStartTimes() const { return _startTimes; }

protected:
    /// Sleeps until an event arrives or `milliseconds` pass (SDL_WaitEventTimeout).
    virtual void waitForEvents(int milliseconds);

private:
    void enterBackground();
    void enterForeground();
    void updateFrameSize();
    bool createRenderer();

    struct Impl;
    std::unique_ptr<Impl> _impl;
    Options _options;
    BatchRenderer _renderer;
    Lifecycle _lifecycle;
    bool _quitRequested = false;
    double _lastAdvance = -1.0;
    DrawingPath _drawingPath = DrawingPath::Gpu;
    std::string _drawingReason;
    StartTimes _startTimes;
};

} // namespace engine

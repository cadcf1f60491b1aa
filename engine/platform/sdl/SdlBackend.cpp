#include "engine/platform/sdl/SdlBackend.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/RefPtr.h"
#include "engine/base/StartTrace.h"
#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/platform/sdl/SdlControls.h"
#include "engine/platform/sdl/SdlInput.h"
#include "engine/platform/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

struct SdlBackend::Impl {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlRenderDevice> device;
    RefPtr<View> view;
    SdlInput input;
    SdlControls controls;
};

SdlBackend::SdlBackend() : SdlBackend(Options{}) {}

SdlBackend::SdlBackend(const Options& options) : _impl(std::make_unique<Impl>()), _options(options) {}

SdlBackend::~SdlBackend() {
    Director* director = Director::getInstance();
    if (director->getRenderer() == &_renderer) {
        director->setRenderer(nullptr);
    }
    _renderer.setDevice(nullptr);
    // Textures go with the device, before the renderer that made them.
    _impl->device.reset();
    if (_impl->renderer) {
        SDL_DestroyRenderer(_impl->renderer);
    }
    if (_impl->window) {
        SDL_DestroyWindow(_impl->window);
    }
    if (_impl->videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

namespace {
Size fittedWindowSize(Size size) {
    SDL_Rect usable;
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (size.width <= 0.0f || size.height <= 0.0f) {
        return known ? Size{std::floor(0.9f * static_cast<float>(usable.w)),
                            std::floor(0.9f * static_cast<float>(usable.h))}
                     : Size{640, 480};
    }
    if (known) {
        // Leave room for the window's decorations; keep the portrait aspect.
        const float fit = std::min({1.0f, 0.9f * static_cast<float>(usable.w) / size.width,
                                    0.9f * static_cast<float>(usable.h) / size.height});
        size = Size{std::floor(size.width * fit), std::floor(size.height * fit)};
    }
    return size;
}
} // namespace

View* SdlBackend::createView(const std::string& name) {
    if (_impl->view) {
        return _impl->view.get();
    }
    if (!_impl->videoStarted) {
        // Fingers arrive as finger events; no mouse events are invented from touches or vice versa.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
        // SDL opens the D-Bus session bus as it starts; without one (a bare X server, CI) libdbus
        // would fork dbus-launch to start a bus, which costs the start several milliseconds and is
        // no business of a game. An address of an unknown kind makes it fail at once instead.
#ifndef _WIN32
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        // The game reads keys, never typed text, yet SDL opens the window system's input method
        // as it starts, and the input method parses the locale's whole compose table (some 6,000
        // lines for a UTF-8 locale: 8-10 ms of CPU, half the video start). It gets an empty one,
        // unless the user names a table; the variable is put back before anything else runs, so
        // programs the game starts (a browser) keep the user's compose keys.
        const bool emptyComposeTable =
            std::getenv("XCOMPOSEFILE") == nullptr && setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
#endif
        const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
#ifndef _WIN32
        if (emptyComposeTable) {
            unsetenv("XCOMPOSEFILE");
        }
#endif
        if (!videoStarted) {
            ErrorLog::reportOnce(std::string("no display: ") + SDL_GetError());
            return nullptr;
        }
        _impl->videoStarted = true;
        StartTrace::mark("video started");
        _startTimes.videoStarted = now();
    }
    const ContextAttributes& attrs = View::getContextAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attrs.multisamples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attrs.multisamples);

    const bool exact = _options.windowSize.width > 0 && _options.windowSize.height > 0;
    const Size size = exact ? _options.windowSize : fittedWindowSize(_options.fitSize);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (_options.hidden) {
        flags |= SDL_WINDOW_HIDDEN;
    }
    _impl->window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(size.width), static_cast<int>(size.height), flags);
    if (!_impl->window) {
        ErrorLog::reportOnce(std::string("window could not be opened: ") + SDL_GetError());
        return nullptr;
    }
    StartTrace::mark("window made");
    if (!createRenderer()) {
        ErrorLog::reportOnce(std::string("renderer could not be made: ") + SDL_GetError());
        SDL_DestroyWindow(_impl->window);
        _impl->window = nullptr;
        return nullptr;
    }
    _startTimes.rendererMade = now();
    StartTrace::mark("renderer made");
    _impl->view = View::create(name, getOutputSize());
    return _impl->view.get();
}

namespace {
/// GL_RENDERER of the current context ("" when there is none).
std::string glRendererName() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int glRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(glRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}
} // namespace

bool SdlBackend::createRenderer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    DrawingDecision decision = decideBeforeGl(_options.drawing, probeGlFacts(driver ? driver : ""));
    if (decision.path != DrawingPath::Software) {
        const Uint32 vsync = _options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        _impl->renderer = SDL_CreateRenderer(_impl->window, -1, SDL_RENDERER_ACCELERATED | vsync);
        SDL_RendererInfo info{};
        if (!_impl->renderer || SDL_GetRendererInfo(_impl->renderer, &info) != 0) {
            decision = {DrawingPath::Software, "no accelerated renderer"};
        } else if (!decision.path) {
            const std::string gl = std::string(info.name).rfind("opengl", 0) == 0 ? glRendererName() : "";
            if (isSoftwareGl(gl)) {
                decision = {DrawingPath::Software, "the only GL is a software one (" + gl + ")"};
            } else {
                decision = {DrawingPath::Gpu, "hardware GL (" + (gl.empty() ? std::string(info.name) : gl) + ")"};
            }
        }
        if (decision.path == DrawingPath::Software && _impl->renderer) {
            SDL_DestroyRenderer(_impl->renderer);
            _impl->renderer = nullptr;
        }
    }
    if (decision.path == DrawingPath::Software) {
        // SDL would otherwise present its window surface through a hidden GL framebuffer, loading
        // the very GL this path avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        _impl->renderer = SDL_CreateRenderer(_impl->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!_impl->renderer) {
        return false;
    }
    _drawingPath = *decision.path;
    _drawingReason = decision.reason;
    _impl->device = std::make_unique<SdlRenderDevice>(_impl->renderer, !_options.keepFrames);
    if (_drawingPath == DrawingPath::Software) {
        _impl->device->useOwnFramebuffer();
    }
    _renderer.setDevice(_impl->device.get());
    return true;
}

bool SdlBackend::hasWindow() const {
    return _impl->window != nullptr;
}

Size SdlBackend::getWindowSize() const {
    int w = 0, h = 0;
    if (_impl->window) {
        SDL_GetWindowSize(_impl->window, &w, &h);
    }
    return {static_cast<float>(w), static_cast<float>(h)};
}

Size SdlBackend::getOutputSize() const {
    int w = 0, h = 0;
    if (_impl->renderer) {
        SDL_GetRendererOutputSize(_impl->renderer, &w, &h);
    }
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlBackend::setWindowSize(const Size& size) {
    if (_impl->window && size.width >= 1.0f && size.height >= 1.0f) {
        SDL_SetWindowSize(_impl->window, static_cast<int>(size.width), static_cast<int>(size.height));
    }
}

bool SdlBackend::isVsync() const {
    SDL_RendererInfo info;
    return _impl->renderer && SDL_GetRendererInfo(_impl->renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

std::vector<uint8_t> SdlBackend::readPixels(int& width, int& height) const {
    width = height = 0;
    int w = 0, h = 0;
    if (!_impl->renderer || SDL_GetRendererOutputSize(_impl->renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        return {};
    }
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(_impl->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        return {};
    }
    width = w;
    height = h;
    return rgba;
}

std::string SdlBackend::getRenderDriverName() const {
    SDL_RendererInfo info;
    if (!_impl->renderer || SDL_GetRendererInfo(_impl->renderer, &info) != 0) {
        return "";
    }
    return info.name ? info.name : "";
}

double SdlBackend::clockSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

double SdlBackend::now() const {
    return clockSeconds();
}

void SdlBackend::updateFrameSize() {
    if (_impl->view) {
        _impl->view->setFrameSize(getOutputSize());
    }
}

void SdlBackend::enterBackground() {
    _lifecycle.enterBackground();
}

void SdlBackend::enterForeground() {
    if (_lifecycle.enterForeground()) {
        // The time spent away is not owed to the simulation.
        _lastAdvance = -1.0;
    }
}

void SdlBackend::pollEvents() {
    if (!_impl->videoStarted) {
        return;
    }
    Director* director = Director::getInstance();
    SDL_Event event;
    // Peeking rather than polling: SDL_PollEvent stops at a marker it leaves in the queue, which
    // would hold events that arrived during the last wait back for a frame.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (!_impl->view) {
            if (event.type == SDL_QUIT) {
                _quitRequested = true;
                director->end();
            }
            continue;
        }
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
             event.window.event == SDL_WINDOWEVENT_RESTORED)) {
            // The window system may have dropped what was shown: the next frame is drawn in full.
            _renderer.invalidate();
        }
        _impl->controls.apply(event, *director);
        const InputEvent in = _impl->input.translate(event, *_impl->view, getWindowSize());
        switch (in.kind) {
        case InputEvent::Kind::Touch:
            director->handleTouch(in.phase, in.touchId, in.point);
            break;
        case InputEvent::Kind::Key:
            director->handleKey(in.key, in.pressed);
            break;
        case InputEvent::Kind::EnterBackground:
            enterBackground();
            break;
        case InputEvent::Kind::EnterForeground:
            enterForeground();
            break;
        case InputEvent::Kind::Resized:
            updateFrameSize();
            break;
        case InputEvent::Kind::Quit:
            _quitRequested = true;
            director->end();
            break;
        case InputEvent::Kind::None:
            break;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // After the touch it cancels: a level or the practice pauses, as on a page left.
            _lifecycle.loseFocus();
        }
    }
}

bool SdlBackend::runOnce() {
    Director* director = Director::getInstance();
    pollEvents();
    if (director->isEnded()) {
        return false;
    }
    if (_quitRequested) {
        // The director shuts the scenes down on this call.
        director->mainLoop();
        return !director->isEnded();
    }
    if (_lifecycle.isInBackground()) {
        waitForEvents(100);
        return true;
    }
    const double step = director->getStep();
    const double t = now();
    if (_lastAdvance < 0.0) {
        // First frame, or back from the background: one step's worth, not the gap.
        _lastAdvance = t - step;
    }
    const double elapsed = t - _lastAdvance;
    if (elapsed + 0.0005 < step) {
        const int ms = static_cast<int>(std::ceil((step - elapsed) * 1000.0));
        waitForEvents(std::max(1, ms));
        return true;
    }
    _lastAdvance = t;
    director->advance(elapsed);
    if (_startTimes.firstFrame == 0.0 && _renderer.getFramesPresented() > 0) {
        _startTimes.firstFrame = now();
        StartTrace::mark("first frame presented");
        // Game controllers and what the app put off wait for the first frame; the loop's clock
        // goes on from here, so the time they take is not owed to the simulation.
        _impl->controls.start();
        if (_options.afterFirstFrame) {
            _options.afterFirstFrame();
        }
        StartTrace::mark("after the first frame");
        _lastAdvance = now();
    }
    return !director->isEnded();
}

void SdlBackend::waitForEvents(int milliseconds) {
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

int SdlBackend::run(Application& app) {
    if (!_impl->view) {
        ErrorLog::reportOnce("the app started without a window");
        return 1;
    }
    while (runOnce()) {
    }
    return 0;
}

} // namespace engine

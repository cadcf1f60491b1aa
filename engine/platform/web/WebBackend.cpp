#include "engine/platform/web/WebBackend.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/events/EventTouch.h"
#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/platform/web/CanvasRenderDevice.h"
#include "engine/platform/web/WebGlRenderDevice.h"

#include <emscripten.h>
#include <rapidjson/document.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Module.canvas as the html5 target "!canvas", so the page may give its own canvas.
constexpr const char* canvasTarget = "!canvas";
// The drawing buffer's longer side at most, in pixels. WebGL: twice the design's longer side
// (960 points), so a phone at three device pixels draws 887 x 1920 instead of 1170 x 2532 and the
// browser composites well under half the pixels. The software renderer fills and copies every pixel
// on the CPU each frame: at most the design's 960, so that a phone in portrait draws what the floor
// of a pixel per design point needs and no more (540 x 960 at 360 x 640, 540 x 1169 at 390 x 844):
// text lands one to one on the pixels, and the browser scales the canvas up to its CSS box.
constexpr int maxBufferSideWebGl = 1920;
constexpr int maxBufferSideSoftware = 960;

WebBackend* running = nullptr;

EM_JS(void, pyrelith_bind_canvas, (), {
    if (!Module["canvas"]) Module["canvas"] = document.getElementById("canvas");
    specialHTMLTargets["!canvas"] = Module["canvas"];
});

EM_JS(char*, pyrelith_page_options, (), {
    var given = Module["pyrelithOptions"];
    var pairs = [];
    if (given && typeof given == "object") {
        for (var key in given) pairs.push([ key, String(given[key]) ]);
    } else {
        var search = typeof given == "string" ? given : (typeof location != "undefined" ? location.search : "");
        new URLSearchParams(search).forEach(function(value, key) { pairs.push([ key, value ]); });
    }
    // As JSON: [[key, value], ...].
    var text = JSON.stringify(pairs);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(int, pyrelith_start_held, (), { return Module["pyrelithStartHeld"] ? 1 : 0; });

EM_JS(void, pyrelith_notice, (const char* text), {
    var line = UTF8ToString(text);
    console.warn(line);
    if (typeof Module["pyrelithNotice"] == "function") Module["pyrelithNotice"](line);
});

EM_JS(void, pyrelith_first_frame, (), {
    if (Module["pyrelith"] && !Module["pyrelith"]["firstFrameAt"]) Module["pyrelith"]["firstFrameAt"] = performance.now();
});

EM_JS(void, pyrelith_listen_orientation, (), {
    var resize = function() { if (Module["_pyrelith_resized"]) Module["_pyrelith_resized"](); };
    if (screen.orientation && screen.orientation.addEventListener) screen.orientation.addEventListener("change", resize);
    window.addEventListener("orientationchange", resize);
    // The CSS box can change without a window resize (the page's own layout).
    if (typeof ResizeObserver != "undefined" && Module["canvas"]) new ResizeObserver(resize).observe(Module["canvas"]);
});

EM_JS(void, pyrelith_canvas_origin, (double* out), {
    var canvas = Module["canvas"];
    var rect = canvas ? canvas.getBoundingClientRect() : {left : 0, top : 0};
    HEAPF64[out >> 3] = rect.left;
    HEAPF64[(out >> 3) + 1] = rect.top;
});

// 1 when the browser's WebGL2 is drawn in software: it refuses a context that must not carry a
// major performance caveat, or its renderer names a software rasterizer. Probed on a canvas of its
// own, dropped at once. 0 when it is a GPU or when there is no WebGL2 at all (the device's own
// creation then says so).
EM_JS(int, pyrelith_webgl_is_software, (), {
    if (typeof document == "undefined") return 0;
    var lose = function(gl) {
        var ext = gl && gl.getExtension("WEBGL_lose_context");
        if (ext) ext.loseContext();
    };
    var strict = document.createElement("canvas").getContext("webgl2", {failIfMajorPerformanceCaveat : true});
    var gl = strict || document.createElement("canvas").getContext("webgl2");
    if (!gl) return 0;
    var software = !strict;
    if (!software) {
        var info = gl.getExtension("WEBGL_debug_renderer_info");
        var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
        software = /swiftshader|llvmpipe|softpipe|software/i.test(name);
    }
    lose(gl);
    return software ? 1 : 0;
});

// The system's back (a phone's gesture or button, the browser's back) comes as a popstate: the page
// keeps one history entry of its own above the page's, so back lands on the page's and the game
// hears its back key; the entry is pushed again for the next one.
EM_JS(void, pyrelith_listen_history, (), {
    if (typeof history == "undefined" || !history.pushState || typeof window == "undefined") return;
    var mark = {pyrelith : 1};
    // After a reload the entry is still there: it is not pushed twice. Browsers pass over, on their
    // own back, an entry pushed before the player touched the page: it is pushed at the first tap or
    // key (a back before that leaves a page that holds nothing yet).
    if (!(history.state && history.state.pyrelith)) {
        var kinds = [ "keydown", "mousedown", "pointerup", "touchend" ];
        var push = function() {
            kinds.forEach(function(kind) { window.removeEventListener(kind, push, true); });
            if (!(history.state && history.state.pyrelith)) history.pushState(mark, "");
        };
        kinds.forEach(function(kind) { window.addEventListener(kind, push, true); });
    }
    window.addEventListener("popstate", function(event) {
        if (event.state && event.state.pyrelith) return;
        if (Module["_pyrelith_back"]) Module["_pyrelith_back"]();
        history.pushState(mark, "");
    });
});

// The game ended its loop: the page says so with a way to start again (Module.pyrelithStopped, or
// the notice line).
EM_JS(void, pyrelith_stopped, (), {
    if (typeof Module["pyrelithStopped"] == "function") Module["pyrelithStopped"]();
    else if (typeof Module["pyrelithNotice"] == "function") Module["pyrelithNotice"]("The game has stopped. Reload the page to play again.");
});

void loop(void* backend) {
    static_cast<WebBackend*>(backend)->frame();
}

EM_BOOL onMouseEvent(int type, const EmscriptenMouseEvent* e, void* data) {
    auto* backend = static_cast<WebBackend*>(data);
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) {
        return EM_FALSE;
    }
    const int phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? 0 : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? 1 : 2;
    // Moves and the release are heard on the window: their points are made relative to the canvas.
    double origin[2] = {0.0, 0.0};
    pyrelith_canvas_origin(origin);
    backend->onMouse(phase, static_cast<float>(e->clientX - origin[0]), static_cast<float>(e->clientY - origin[1]));
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN ? EM_TRUE : EM_FALSE;
}

EM_BOOL onTouchEvent(int type, const EmscriptenTouchEvent* e, void* data) {
    auto* backend = static_cast<WebBackend*>(data);
    const int phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? 0
                      : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? 1
                      : type == EMSCRIPTEN_EVENT_TOUCHEND  ? 2
                                                           : 3;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged) {
            backend->onTouch(phase, t.identifier, static_cast<float>(t.targetX), static_cast<float>(t.targetY));
        }
    }
    // Taken: the browser neither scrolls nor makes mouse events of the touch.
    return EM_TRUE;
}

EM_BOOL onKeyEvent(int type, const EmscriptenKeyboardEvent* e, void* data) {
    auto* backend = static_cast<WebBackend*>(data);
    if (e->ctrlKey || e->metaKey || e->altKey) {
        return EM_FALSE;
    }
    return backend->onKey(e->key, e->code, type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* data) {
    static_cast<WebBackend*>(data)->updateCanvasSize();
    return EM_FALSE;
}

EM_BOOL onVisibilityEvent(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
    static_cast<WebBackend*>(data)->onVisibility(e->hidden != 0);
    return EM_FALSE;
}

EM_BOOL onBlurEvent(int, const EmscriptenFocusEvent*, void* data) {
    static_cast<WebBackend*>(data)->onBlur();
    return EM_FALSE;
}

} // namespace

WebBackend::WebBackend(const Options& options) : _options(options), _held(options.startHeld) {}

WebBackend::~WebBackend() {
    if (running == this) {
        emscripten_cancel_main_loop();
        running = nullptr;
    }
    Director* director = Director::getInstance();
    if (director->getRenderer() == &_renderer) {
        director->setRenderer(nullptr);
    }
    _renderer.setDevice(nullptr);
}

void WebBackend::CountingRenderer::endFrame() {
    BatchRenderer::endFrame();
    if (getFramesDrawn() == 1) {
        pyrelith_first_frame();
    }
}

View* WebBackend::createView(const std::string& name) {
    if (_view) {
        return _view.get();
    }
    pyrelith_bind_canvas();
    double cssW = 0.0, cssH = 0.0;
    if (emscripten_get_element_css_size(canvasTarget, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) {
        ErrorLog::reportOnce("the page has no canvas (an element with id \"canvas\" or Module.canvas)");
        return nullptr;
    }
    bool software = _options.device == Device::Software;
    _rendererReason = _options.device == Device::Auto ? "default" : "asked";
    if (_options.device == Device::Auto && pyrelith_webgl_is_software() != 0) {
        // What the window does with software OpenGL: the engine's rasterizer costs the page a
        // tenth of the CPU that WebGL drawn by the CPU takes, and gives the same pixels.
        software = true;
        _rendererReason = "software-webgl";
    }
    if (!software) {
        _gl = WebGlRenderDevice::create(canvasTarget);
        if (!_gl) {
            _rendererReason = "no-webgl2";
            notice("WebGL2 is not available here: the game draws with its software renderer.");
        }
    }
    if (_gl) {
        _renderer.setDevice(_gl.get());
    } else {
        _canvas = std::make_unique<CanvasRenderDevice>(canvasTarget);
        _renderer.setDevice(_canvas.get());
    }
    _view = View::create(name, Size{1.0f, 1.0f});
    updateCanvasSize();

    emscripten_set_mousedown_callback(canvasTarget, this, EM_FALSE, onMouseEvent);
    // Moves and the release are heard on the whole window, so a drag that leaves the canvas ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouseEvent);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouseEvent);
    emscripten_set_touchstart_callback(canvasTarget, this, EM_FALSE, onTouchEvent);
    emscripten_set_touchmove_callback(canvasTarget, this, EM_FALSE, onTouchEvent);
    emscripten_set_touchend_callback(canvasTarget, this, EM_FALSE, onTouchEvent);
    emscripten_set_touchcancel_callback(canvasTarget, this, EM_FALSE, onTouchEvent);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onKeyEvent);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onKeyEvent);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onResize);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, onVisibilityEvent);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onBlurEvent);
    running = this;
    pyrelith_listen_orientation();
    pyrelith_listen_history();
    return _view.get();
}

const char* WebBackend::getRendererName() const {
    return _gl ? "webgl" : "software";
}

double WebBackend::now() const {
    return emscripten_get_now() / 1000.0;
}

void WebBackend::updateCanvasSize() {
    double cssW = 0.0, cssH = 0.0;
    if (emscripten_get_element_css_size(canvasTarget, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) {
        return;
    }
    _cssSize = Size{static_cast<float>(cssW), static_cast<float>(cssH)};
    const Size buffer = WebInput::drawingBufferSize(_cssSize, emscripten_get_device_pixel_ratio(),
                                                    _gl ? maxBufferSideWebGl : maxBufferSideSoftware,
                                                    _view ? _view->getDesignResolutionSize() : Size{});
    const int w = static_cast<int>(buffer.width);
    const int h = static_cast<int>(buffer.height);
    int oldW = 0, oldH = 0;
    emscripten_get_canvas_element_size(canvasTarget, &oldW, &oldH);
    if (oldW != w || oldH != h) {
        // A resized canvas loses its pixels: the next frame is drawn whatever it repeats.
        emscripten_set_canvas_element_size(canvasTarget, w, h);
        _renderer.invalidate();
    }
    if (_view) {
        _view->setFrameSize(Size{static_cast<float>(w), static_cast<float>(h)});
    }
}

int WebBackend::run(Application& app) {
    if (!_view) {
        ErrorLog::reportOnce("the app started without a canvas");
        return 1;
    }
    // The app has set its design size by now: the drawing buffer follows it.
    updateCanvasSize();
    _running = true;
    if (_held) {
        // A held game still shows its first frame (nothing is simulated), so the page knows it runs.
        Director::getInstance()->drawScene();
    }
    // 0 frames per second: requestAnimationFrame paces the loop; run returns, the page keeps it going.
    emscripten_set_main_loop_arg(loop, this, 0, EM_FALSE);
    return 0;
}

void WebBackend::frame() {
    Director* director = Director::getInstance();
    if (director->isEnded()) {
        // Nothing in the game ends it in a page (canQuit is false), but whatever did, the player
        // is told and shown the way back.
        emscripten_cancel_main_loop();
        pyrelith_stopped();
        return;
    }
    if (_lifecycle.isInBackground() || _held) {
        return;
    }
    const double step = director->getStep();
    const double t = now();
    if (_lastAdvance < 0.0) {
        // First frame, or back from a pause: one step's worth, not the gap.
        _lastAdvance = t - step;
    }
    const double elapsed = t - _lastAdvance;
    _lastAdvance = t;
    director->advance(elapsed);
}

void WebBackend::hold(bool held) {
    _held = held;
    _lastAdvance = -1.0;
}

void WebBackend::step(int steps) {
    Director* director = Director::getInstance();
    for (int i = 0; i < steps && !director->isEnded(); ++i) {
        director->mainLoop();
    }
}

std::vector<uint8_t> WebBackend::capturePixels(int& width, int& height) {
    width = height = 0;
    // The drawing buffer is gone once the browser has shown it: the frame is drawn again first,
    // and sent to the device even though it repeats the last one.
    _renderer.invalidate();
    Director::getInstance()->drawScene();
    if (_gl) {
        return _gl->readPixels(width, height);
    }
    if (_canvas) {
        width = _canvas->getWidth();
        height = _canvas->getHeight();
        return _canvas->getPixels();
    }
    return {};
}

void WebBackend::enterBackground() {
    if (_lifecycle.isInBackground()) {
        return;
    }
    // A finger or the mouse held while the page went away never comes up here.
    _input.setMouseDown(false);
    if (auto deflection = _input.releaseAll()) {
        Director::getInstance()->handleSteeringInput(*deflection);
    }
    _lifecycle.enterBackground();
}

void WebBackend::enterForeground() {
    if (_lifecycle.enterForeground()) {
        // The time spent away is not owed to the simulation.
        _lastAdvance = -1.0;
    }
}

void WebBackend::onVisibility(bool hidden) {
    if (hidden) {
        enterBackground();
    } else {
        enterForeground();
    }
}

void WebBackend::onBlur() {
    if (auto deflection = _input.releaseAll()) {
        Director::getInstance()->handleSteeringInput(*deflection);
    }
    _lifecycle.loseFocus();
}

void WebBackend::onHistoryBack() {
    if (!_view || _lifecycle.isInBackground()) {
        return;
    }
    // A press and its release: the scenes act on the release.
    Director* director = Director::getInstance();
    director->handleKey(KeyCode::Back, true);
    director->handleKey(KeyCode::Back, false);
}

void WebBackend::onMouse(int phase, float cssX, float cssY) {
    if (!_view || _lifecycle.isInBackground()) {
        return;
    }
    Director* director = Director::getInstance();
    const Vec2 point = WebInput::toDesign(cssX, cssY, *_view, _cssSize);
    if (phase == 0) {
        if (_input.isMouseDown()) {
            return;
        }
        _input.setMouseDown(true);
        director->handleTouch(EventTouch::Phase::Began, 0, point);
    } else if (phase == 1) {
        if (_input.isMouseDown()) {
            director->handleTouch(EventTouch::Phase::Moved, 0, point);
        }
    } else if (_input.isMouseDown()) {
        _input.setMouseDown(false);
        director->handleTouch(EventTouch::Phase::Ended, 0, point);
    }
}

void WebBackend::onTouch(int phase, long identifier, float cssX, float cssY) {
    if (!_view) {
        return;
    }
    const int id = _input.fingerId(identifier, phase == 0);
    if (id < 0) {
        return;
    }
    const Vec2 point = WebInput::toDesign(cssX, cssY, *_view, _cssSize);
    const EventTouch::Phase phases[] = {EventTouch::Phase::Began, EventTouch::Phase::Moved, EventTouch::Phase::Ended,
                                        EventTouch::Phase::Cancelled};
    if (phase >= 2) {
        _input.releaseFinger(identifier);
    }
    Director::getInstance()->handleTouch(phases[phase], id, point);
}

bool WebBackend::onKey(const std::string& key, const std::string& code, bool pressed, bool repeat) {
    const int direction = WebInput::steeringDirection(key, code);
    const KeyCode mapped = WebInput::mapKey(key, code);
    if (mapped == KeyCode::None && direction == 0) {
        return false;
    }
    if (repeat) {
        return true;
    }
    Director* director = Director::getInstance();
    if (auto deflection = _input.steer(key, code, pressed)) {
        director->handleSteeringInput(*deflection);
    }
    if (mapped != KeyCode::None) {
        director->handleKey(mapped, pressed);
    }
    // Taken: Backspace does not go back a page, the arrows and space do not scroll it.
    return true;
}

std::vector<std::pair<std::string, std::string>> WebBackend::pageOptions() {
    char* text = pyrelith_page_options();
    std::vector<std::pair<std::string, std::string>> out;
    rapidjson::Document doc;
    // Through the one parser every outside JSON takes (nesting checked), not a second one.
    std::string reason;
    const bool parsed = engine::parseJson(doc, text ? text : "[]", reason);
    std::free(text);
    if (!parsed || !doc.IsArray()) {
        return out;
    }
    for (const auto& pair : doc.GetArray()) {
        if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString()) {
            // With their lengths: a NUL inside (%00 in the address) stays in, for PageOptions to refuse.
            out.emplace_back(std::string(pair[0].GetString(), pair[0].GetStringLength()),
                             std::string(pair[1].GetString(), pair[1].GetStringLength()));
        }
    }
    return out;
}

bool WebBackend::pageStartsHeld() {
    return pyrelith_start_held() != 0;
}

void WebBackend::notice(const std::string& text) {
    pyrelith_notice(text.c_str());
}

} // namespace engine

extern "C" {

EMSCRIPTEN_KEEPALIVE void pyrelith_resized() {
    if (engine::running) {
        engine::running->updateCanvasSize();
    }
}

EMSCRIPTEN_KEEPALIVE double pyrelith_frames() {
    return engine::running ? static_cast<double>(engine::running->getFramesDrawn()) : 0.0;
}

EMSCRIPTEN_KEEPALIVE double pyrelith_steps() {
    return static_cast<double>(engine::Director::getInstance()->getTotalFrames());
}

EMSCRIPTEN_KEEPALIVE void pyrelith_hold(int held) {
    if (engine::running) {
        engine::running->hold(held != 0);
    }
}

EMSCRIPTEN_KEEPALIVE double pyrelith_step(int steps) {
    if (engine::running) {
        engine::running->step(steps);
    }
    return pyrelith_steps();
}

EMSCRIPTEN_KEEPALIVE const char* pyrelith_scene() {
    static std::string name;
    name = engine::running ? engine::running->sceneName() : std::string();
    return name.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* pyrelith_renderer() {
    return engine::running ? engine::running->getRendererName() : "";
}

EMSCRIPTEN_KEEPALIVE const char* pyrelith_renderer_reason() {
    return engine::running ? engine::running->getRendererReason() : "";
}

EMSCRIPTEN_KEEPALIVE int pyrelith_paused() {
    return engine::running ? engine::running->pausedState() : -1;
}

EMSCRIPTEN_KEEPALIVE void pyrelith_back() {
    if (engine::running) {
        engine::running->onHistoryBack();
    }
}

/// The frame's pixels stay here until the next capture; the page copies them out.
EMSCRIPTEN_KEEPALIVE const uint8_t* pyrelith_capture(int* size) {
    static std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    pixels = engine::running ? engine::running->capturePixels(w, h) : std::vector<uint8_t>{};
    size[0] = w;
    size[1] = h;
    return pixels.data();
}

} // extern "C"

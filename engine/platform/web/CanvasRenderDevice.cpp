/*
 * Each frame is drawn by the CPU into one RGBA buffer and then put on a canvas element. beginFrame
 * sizes the buffer, points the rasterizer at it, paints the background and leaves the clip on the
 * viewport; drawGeometry adds triangles through the same rasterizer, and endFrame hands the
 * finished pixels to JavaScript. The calls must come in that order, since drawGeometry relies on
 * the target and clip set in beginFrame.
 */
#include "engine/platform/web/CanvasRenderDevice.h"

#include "engine/platform/web/WebTextures.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

// The html5 targets ("!canvas") name Module.canvas; anything else is a CSS selector.
EM_JS(void, pyrelith_put_canvas_pixels, (const char* target, const uint8_t* pixels, int width, int height), {
    var name = UTF8ToString(target);
    var canvas = name == "!canvas" ? Module["canvas"] : document.querySelector(name);
    if (!canvas) return;
    if (!canvas.pyrelithContext) {
        canvas.pyrelithContext = canvas.getContext("2d", {alpha : false});
    }
    var context = canvas.pyrelithContext;
    if (!context) return;
    // The ImageData is a view of the module's memory, made again only when the frame moves or
    // changes size, or the memory grows (a new buffer).
    var image = canvas.pyrelithImage;
    if (!image || image.width != width || image.height != height || image.data.buffer !== HEAPU8.buffer
        || image.data.byteOffset != pixels) {
        // The array is a view, not a copy, so a cached ImageData shows whatever the next frame
        // draws at the same address.
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
        canvas.pyrelithImage = image;
    }
    context.putImageData(image, 0, 0);
});

} // namespace

CanvasRenderDevice::CanvasRenderDevice(std::string canvasTarget) : _target(std::move(canvasTarget)) {}

void CanvasRenderDevice::beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) {
    const int w = std::max(0, static_cast<int>(std::lround(frameSize.width)));
    const int h = std::max(0, static_cast<int>(std::lround(frameSize.height)));
    if (w != _width || h != _height) {
        _width = w;
        _height = h;
        _pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    }
    // Set after the resize above, because assign may move the buffer and leave the rasterizer with
    // a stale pointer.
    _rasterizer.setTarget(PixelImage{_pixels.data(), _width, _height, _width * 4});
    // The design area in the clear colour, the letterbox's bars and edge line around it.
    const int x0 = static_cast<int>(std::lround(viewport.origin.x));
    const int y0 = static_cast<int>(std::lround(viewport.origin.y));
    // The far edges are rounded from the sum, not from a rounded size: origin 10.4 and width 100.4
    // end at 110.8, so at 111, where rounding each part first would give 110.
    const int x1 = static_cast<int>(std::lround(viewport.origin.x + viewport.size.width));
    const int y1 = static_cast<int>(std::lround(viewport.origin.y + viewport.size.height));
    _rasterizer.resetClip();
    if (x0 <= 0 && y0 <= 0 && x1 >= _width && y1 >= _height) {
        _rasterizer.fill(0, 0, _width, _height, clear);
    } else {
        _rasterizer.fill(0, 0, _width, _height, Letterbox::barColor);
        for (const Letterbox::Strip& e : Letterbox::edges(x0, y0, x1, y1)) {
            _rasterizer.fill(std::max(0, e.x), std::max(0, e.y), std::min(_width, e.x + e.w),
                             std::min(_height, e.y + e.h), Letterbox::edgeColor);
        }
        _rasterizer.fill(x0, y0, x1, y1, clear);
    }
    _rasterizer.setClip(x0, y0, x1, y1);
}

bool CanvasRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                      int vertexCount, const uint32_t* indices, int indexCount) {
    const PixelImage* image = nullptr;
    if (texture) {
        const WebTextures::Entry* entry = WebTextures::prepare(*texture);
        if (!entry) {
            return false;
        }
        image = &entry->image;
    }
    return _rasterizer.drawTriangles(image, blend, vertices, vertexCount, indices, indexCount);
}

void CanvasRenderDevice::endFrame() {
    // An ImageData with no area throws in the browser, so an empty frame is not sent.
    if (!_target.empty() && _width > 0 && _height > 0) {
        pyrelith_put_canvas_pixels(_target.c_str(), _pixels.data(), _width, _height);
    }
}

} // namespace engine

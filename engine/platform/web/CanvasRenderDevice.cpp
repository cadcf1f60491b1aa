#include "engine/platform/web/CanvasRenderDevice.h"

#include "engine/platform/web/WebTextures.h"

#include <emscripten.h>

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

const PixelImage* CanvasRenderDevice::pixelsOf(const Texture& texture) {
    const WebTextures::Entry* entry = WebTextures::prepare(texture);
    return entry ? &entry->image : nullptr;
}

void CanvasRenderDevice::endFrame() {
    if (!_target.empty() && getWidth() > 0 && getHeight() > 0) {
        pyrelith_put_canvas_pixels(_target.c_str(), getPixels().data(), getWidth(), getHeight());
    }
}

} // namespace engine

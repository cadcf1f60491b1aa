/*
 * Renders frames into a pixel buffer the device owns. beginFrame fits the buffer to the frame,
 * paints the background and leaves the clip on the design area; drawGeometry then resolves the
 * texture to pixels and passes the triangles to the rasterizer, which writes straight into the
 * buffer. The clip lasts until the next beginFrame, so that call must come before a frame's draws.
 */
#include "engine/render/MemoryRenderDevice.h"

#include "engine/render/TexturePixels.h"

#include <algorithm>
#include <cmath>

namespace engine {

MemoryRenderDevice::MemoryRenderDevice(int width, int height) {
    resize(std::max(0, width), std::max(0, height));
}

void MemoryRenderDevice::resize(int width, int height) {
    _width = width;
    _height = height;
    _pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // assign() may move the buffer, so the rasterizer needs the new pointer and pitch or it would
    // write through the old ones.
    _rasterizer.setTarget(PixelImage{_pixels.data(), _width, _height, _width * 4});
}

void MemoryRenderDevice::beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) {
    const int w = std::max(0, static_cast<int>(std::lround(frameSize.width)));
    const int h = std::max(0, static_cast<int>(std::lround(frameSize.height)));
    // A frame that rounds to no pixels keeps the previous buffer.
    if (w > 0 && h > 0 && (w != _width || h != _height)) {
        resize(w, h);
    }
    // The design area in the clear colour, the letterbox's bars and edge line around it.
    const int x0 = static_cast<int>(std::lround(viewport.origin.x));
    const int y0 = static_cast<int>(std::lround(viewport.origin.y));
    // Far edges are rounded from the sum: origin 0.5 and width 99.5 give pixels 1 to 100, where
    // rounding the two apart would end at 101.
    const int x1 = static_cast<int>(std::lround(viewport.origin.x + viewport.size.width));
    const int y1 = static_cast<int>(std::lround(viewport.origin.y + viewport.size.height));
    _rasterizer.resetClip();
    if (x0 <= 0 && y0 <= 0 && x1 >= _width && y1 >= _height) {
        _rasterizer.fill(0, 0, _width, _height, clear);
    } else {
        _rasterizer.fill(0, 0, _width, _height, Letterbox::barColor);
        // For a design area from x 100 to 700 the side lines cover 98 to 100 and 700 to 702.
        for (const Letterbox::Strip& e : Letterbox::edges(x0, y0, x1, y1)) {
            _rasterizer.fill(std::max(0, e.x), std::max(0, e.y), std::min(_width, e.x + e.w),
                             std::min(_height, e.y + e.h), Letterbox::edgeColor);
        }
        _rasterizer.fill(x0, y0, x1, y1, clear);
    }
    _rasterizer.setClip(x0, y0, x1, y1);
}

const PixelImage* MemoryRenderDevice::pixelsOf(const Texture& texture) {
    return TexturePixels::prepare(texture);
}

bool MemoryRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                      int vertexCount, const uint32_t* indices, int indexCount) {
    const PixelImage* image = nullptr;
    if (texture) {
        image = pixelsOf(*texture);
        // A null image means solid colour to the rasterizer, so without this return the shape
        // would be filled untextured.
        if (!image) {
            return false;
        }
    }
    return _rasterizer.drawTriangles(image, blend, vertices, vertexCount, indices, indexCount);
}

} // namespace engine

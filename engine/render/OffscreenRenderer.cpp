/*
 * Points a batch renderer at an in-memory device it owns and reads the finished pixels back,
 * singly or as a PNG.
 */
#include "engine/render/OffscreenRenderer.h"

#include "engine/render/PngFile.h"

#include <cmath>

namespace engine {

OffscreenRenderer::OffscreenRenderer(const Size& pixels)
    : _device(static_cast<int>(std::lround(pixels.width)), static_cast<int>(std::lround(pixels.height))) {
    setDevice(&_device);
}

OffscreenRenderer::~OffscreenRenderer() {
    // Members are destroyed before the base, so the base must let go of _device first.
    setDevice(nullptr);
}

bool OffscreenRenderer::isValid() const {
    return getWidth() > 0 && getHeight() > 0;
}

Color4B OffscreenRenderer::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) {
        return Color4B{0, 0, 0, 0};
    }
    // Four bytes a pixel, row after row: in a frame 100 wide, pixel (3, 2) starts at byte 812.
    const uint8_t* p = getPixels().data() + (static_cast<std::size_t>(y) * getWidth() + x) * 4;
    return Color4B{p[0], p[1], p[2], p[3]};
}

bool OffscreenRenderer::savePng(const std::string& path) const {
    return isValid() && PngFile::write(path, getWidth(), getHeight(), getPixels());
}

} // namespace engine

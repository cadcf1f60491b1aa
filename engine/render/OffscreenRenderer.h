#pragma once

#include "engine/base/Color4B.h"
#include "engine/base/Size.h"
#include "engine/render/BatchRenderer.h"
#include "engine/render/MemoryRenderDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// A renderer whose target is a framebuffer in memory (a MemoryRenderDevice: the engine's own
/// rasterizer, no platform), for runs that want pictures: install it with Director::setRenderer,
/// step frames, then read pixels or write a PNG of the last frame. It needs no display. The
/// pixels follow the frame size the director passes in, so they always hold the whole window,
/// borders included.
class OffscreenRenderer : public BatchRenderer {
public:
    explicit OffscreenRenderer(const Size& pixels);
    ~OffscreenRenderer() override;
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    /// False when it has no pixels (a size of 0).
    bool isValid() const;
    int getWidth() const { return _device.getWidth(); }
    int getHeight() const { return _device.getHeight(); }

    /// Colour of a pixel of the last frame, from the top-left; transparent black outside.
    Color4B getPixel(int x, int y) const;
    /// The last frame as RGBA rows from the top.
    const std::vector<uint8_t>& getPixels() const { return _device.getPixels(); }
    /// Writes the last frame as a PNG, atomically; false (reported once) when that fails.
    bool savePng(const std::string& path) const;

private:
    MemoryRenderDevice _device;
};

} // namespace engine

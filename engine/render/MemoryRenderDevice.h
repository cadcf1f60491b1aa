#pragma once

#include "engine/render/RenderDevice.h"
#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>
#include <vector>

namespace engine {

/// A framebuffer in memory and nothing else: the engine's SoftwareRasterizer draws each frame into
/// RGBA pixels the device owns (they follow the frame size), with the letterbox's bars and edge line
/// around the design area. No window, display or platform library: offscreen pictures, tests, and
/// the browser's software canvas (which puts these pixels on the page) all draw through it.
class MemoryRenderDevice : public RenderDevice {
public:
    MemoryRenderDevice() = default;
    /// Pixels of that size (transparent black) until the first frame sets its own.
    MemoryRenderDevice(int width, int height);

    void beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) override;
    bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices, int vertexCount,
                      const uint32_t* indices, int indexCount) override;
    void endFrame() override {}

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    /// The last frame as RGBA rows from the top.
    const std::vector<uint8_t>& getPixels() const { return _pixels; }

protected:
    /// The pixels the rasterizer samples for `texture`; nullptr refuses the draw. The default is
    /// TexturePixels (one decoded copy per texture, shared by every memory device).
    virtual const PixelImage* pixelsOf(const Texture& texture);

private:
    void resize(int width, int height);

    std::vector<uint8_t> _pixels;
    int _width = 0;
    int _height = 0;
    SoftwareRasterizer _rasterizer;
};

} // namespace engine

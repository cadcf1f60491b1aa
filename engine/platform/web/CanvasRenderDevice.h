#pragma once

#include "engine/render/RenderDevice.h"
#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// The software fallback and reference: the engine's SoftwareRasterizer draws the frame into RGBA
/// pixels in memory, the same pixels as the desktop's offscreen target, and the frame is put on
/// the page's canvas through its 2D context.
class CanvasRenderDevice : public RenderDevice {
public:
    /// `canvasTarget`: the html5 target of the canvas ("!canvas"); empty keeps the pixels in memory.
    explicit CanvasRenderDevice(std::string canvasTarget);

    void beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) override;
    bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices, int vertexCount,
                      const uint32_t* indices, int indexCount) override;
    void endFrame() override;

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    /// The last frame as RGBA rows from the top.
    const std::vector<uint8_t>& getPixels() const { return _pixels; }

private:
    std::string _target;
    std::vector<uint8_t> _pixels;
    int _width = 0;
    int _height = 0;
    SoftwareRasterizer _rasterizer;
};

} // namespace engine

#pragma once

#include "engine/render/RenderDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// Draws the batch renderer's vertices as they are with WebGL2 on the page's canvas: one program
/// for textured and one for solid triangles, the vertex layout read straight from the batch
/// (pixels, colour bytes, texture coordinates), nearest texels as the software rasterizer samples,
/// the same two blend modes, and the viewport as a scissor.
class WebGlRenderDevice : public RenderDevice {
public:
    /// A device on the canvas named by `target` (an html5 target such as "!canvas"); nullptr when
    /// the browser has no WebGL2 there.
    static std::unique_ptr<WebGlRenderDevice> create(const char* target);
    ~WebGlRenderDevice() override;
    WebGlRenderDevice(const WebGlRenderDevice&) = delete;
    WebGlRenderDevice& operator=(const WebGlRenderDevice&) = delete;

    void beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) override;
    bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices, int vertexCount,
                      const uint32_t* indices, int indexCount) override;
    void endFrame() override;

    /// The drawing buffer as RGBA rows from the top; read right after a frame was drawn.
    std::vector<uint8_t> readPixels(int& width, int& height) const;

private:
    WebGlRenderDevice() = default;
    bool init(const char* target);

    intptr_t _context = 0;
    unsigned _textured = 0;
    unsigned _solid = 0;
    int _texturedSize = -1;
    int _solidSize = -1;
    int _texturedAdditive = -1;
    int _solidAdditive = -1;
    unsigned _vao = 0;
    unsigned _vertexBuffer = 0;
    unsigned _indexBuffer = 0;
    int _width = 0;
    int _height = 0;
    int _blend = -1;
    unsigned _program = 0;
};

} // namespace engine

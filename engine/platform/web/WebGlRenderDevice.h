#pragma once

#include "engine/render/RenderDevice.h"
#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// Draws the batch renderer's triangles with WebGL2 on the page's canvas, pixel for pixel as the
/// engine's SoftwareRasterizer draws them: the rasterizer traces each batch (which pixels of each
/// row a shape covers, its texel coordinates and colours, in its own arithmetic) and the GPU fills
/// every shape as a box of whole pixels, its fragment shader keeping each row's span (from a
/// texture of rows; an evenly stepping upright sprite needs none) and sampling, tinting and
/// rounding with the rasterizer's integer formulas; the blend unit does the two blend modes. A
/// frame's boxes and rows go up once and are drawn at endFrame.
class WebGlRenderDevice : public RenderDevice, private ShapeTracer {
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

    /// One shape as the GPU takes it: its box of pixels, where its rows start in the row texture,
    /// steps, colour and tint (an upright box without rows keeps s, t and t's step per row in dc).
    struct Box {
        int16_t x0, y0, x1, y1;
        int32_t firstRow;
        int32_t ds, dt;
        int32_t dc[4];
        uint8_t color[4];
        int32_t tint;
    };

private:
    WebGlRenderDevice() = default;
    bool init(const char* target);
    void shape(const TracedShape& shape, const TracedRow* rows, int rowCount) override;
    void addRow(const TracedRow& row);
    /// An upright shape as one box without rows; false when its texel rows need them.
    bool uprightBox(const TracedShape& shape, const TracedRow* rows, int rowCount);
    void endBox();
    void addPixel(const TracedRow& row, int x);
    void flush();

    /// The draws of the frame: one per batch, drawn at endFrame.
    struct Draw {
        unsigned texture = 0;
        int texWidth = 0, texHeight = 0;
        BlendMode blend = BlendMode::Alpha;
        int firstBox = 0, boxCount = 0;
    };

    intptr_t _context = 0;
    unsigned _program = 0;
    int _sizeUniform = -1, _heightUniform = -1, _texturedUniform = -1, _texSizeUniform = -1, _additiveUniform = -1;
    unsigned _vao = 0;
    unsigned _cornerBuffer = 0;
    unsigned _indexBuffer = 0;
    std::size_t _indexedBoxes = 0;
    unsigned _rowTextures[3] = {};
    int _ring = 0;
    int _width = 0;
    int _height = 0;
    SoftwareRasterizer _tracer;

    std::vector<Draw> _draws;
    std::vector<Box> _boxes;
    /// A box's corner as the GPU takes it: the corner's pixel and the box's values.
    struct Corner {
        int16_t x, y;
        Box box;
    };
    std::vector<Corner> _corners;
    /// Four ints a row (span, s, t, unused), shaded shapes a second four (the colours).
    std::vector<int32_t> _rows;
    std::size_t _rowCount = 0;
    // The shape being traced.
    TracedShape _shape;
    Box _box{};
    int _texWidth = 0, _texHeight = 0;
    /// Pixels of the shape's rows whose values do not fit the shader's 32 bits, drawn one by one.
    struct Pending {
        TracedRow row;
        int x;
    };
    std::vector<Pending> _pending;
};

} // namespace engine

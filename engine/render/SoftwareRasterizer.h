#pragma once

#include "engine/base/Color4B.h"
#include "engine/render/RenderDevice.h"

#include <cstdint>
#include <vector>

namespace engine {

/// RGBA pixels (bytes r, g, b, a per pixel, rows `pitch` bytes apart) that the rasterizer reads or
/// writes; it owns nothing.
struct PixelImage {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

/// A shape the rasterizer would fill (a triangle, or a quad filled as one), told to a ShapeTracer
/// instead: for a device that fills the pixels itself and must cover and colour exactly the same.
struct TracedShape {
    /// The source pixel: the texel alone; the texel (or, untextured, nothing) times `color`; times
    /// the colour interpolated across the shape.
    enum class Tint : uint8_t { None, Uniform, Shaded };
    const PixelImage* texture = nullptr;
    BlendMode blend = BlendMode::Alpha;
    Tint tint = Tint::Uniform;
    uint8_t color[4] = {255, 255, 255, 255};
    /// An upright rectangle: every row spans the same pixels from the same s, and dt is 0.
    bool upright = false;
    /// 16.16 steps per pixel along a row: texel coordinates, and r, g, b, a when shaded.
    int64_t ds = 0, dt = 0, dc[4] = {0, 0, 0, 0};
};

/// Pixels [x0, x1) of row y (none when x0 >= x1) and the 16.16 values at x0 (s and t 0 untextured,
/// c set only when shaded). The pixel at x takes
/// texel column clamp((s + ds·(x−x0)) >> 16, 0, width−1), its row likewise from t and dt, and when
/// shaded colour channel k clamp((c[k] + dc[k]·(x−x0)) >> 16, 0, 255); the texel times the colour
/// is rounded down (x·y / 255), and the result blends as drawTriangles says.
struct TracedRow {
    int y = 0, x0 = 0, x1 = 0;
    int64_t s = 0, t = 0, c[4] = {0, 0, 0, 0};
};

class ShapeTracer {
public:
    virtual ~ShapeTracer() = default;
    /// One shape and its rows, top to bottom.
    virtual void shape(const TracedShape& shape, const TracedRow* rows, int rowCount) = 0;
};

/// Draws textured, colour-modulated triangles into RGBA pixels in memory, the software target's
/// whole draw path. A pixel is covered when its centre lies inside a triangle (left and top edges
/// inclusive), so two triangles sharing an edge never both draw a pixel of it and a quad's
/// diagonal blends once. Textures are sampled at the nearest texel; colours are straight alpha.
/// Alpha: rgb = src·a + dst·(1−a), a = a + dst_a·(1−a). Additive: rgb = dst + src·a, alpha kept.
class SoftwareRasterizer {
public:
    /// The target; drawing is clipped to it and to the clip rectangle.
    void setTarget(const PixelImage& target);
    /// Clip rectangle in target pixels, [x0, x1) × [y0, y1); clamped to the target.
    void setClip(int x0, int y0, int x1, int y1);
    /// Clip to the whole target.
    void resetClip();

    /// Sets every target pixel of [x0, x1) × [y0, y1) (clamped to the target, not the clip) to `color`.
    void fill(int x0, int y0, int x1, int y1, const Color4B& color);

    /// `texture` nullptr draws the vertex colours alone. False, drawing nothing, when an index
    /// names no vertex or a count is negative.
    bool drawTriangles(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices,
                       int vertexCount, const uint32_t* indices, int indexCount);

    /// What drawTriangles would draw, told to `tracer` shape by shape in drawing order instead of
    /// drawn (the target's size and the clip count; its pixels may be null). Same result.
    bool traceTriangles(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices, int vertexCount,
                        const uint32_t* indices, int indexCount, ShapeTracer& tracer);

private:
    /// Draws indices six[0..5] as one shape when they are two triangles of one colour making an
    /// upright rectangle or an evenly textured convex quad; false otherwise.
    bool drawQuad(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices, const uint32_t* six);
    bool drawUprightQuad(const PixelImage* texture, BlendMode blend, const DeviceVertex* const corner[4]);
    bool drawConvexQuad(const PixelImage* texture, BlendMode blend, const DeviceVertex* const corner[4]);
    void drawTriangle(const PixelImage* texture, BlendMode blend, const DeviceVertex& a,
                      const DeviceVertex& b, const DeviceVertex& c);

    PixelImage _target;
    int _clipX0 = 0, _clipY0 = 0, _clipX1 = 0, _clipY1 = 0;
    ShapeTracer* _tracer = nullptr; // set while tracing: shapes go there instead of the target
    std::vector<TracedRow> _tracedRows;
};

} // namespace engine

#pragma once

#include "engine/base/Color4B.h"
#include "engine/render/RenderDevice.h"

#include <cstdint>

namespace engine {

/// RGBA pixels (bytes r, g, b, a per pixel, rows `pitch` bytes apart) that the rasterizer reads or
/// writes; it owns nothing.
struct PixelImage {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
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
};

} // namespace engine

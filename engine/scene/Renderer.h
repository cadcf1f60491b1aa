#pragma once

#include "engine/base/Color4B.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"

#include <cstddef>
#include <cstdint>

namespace engine {

class Texture;

/// One corner of a triangle: position in world points (design resolution, y up), texture
/// coordinates in 0..1 of the texture (v down from the image's top row), and a straight (not
/// premultiplied) colour.
struct Vertex {
    float x = 0.0f, y = 0.0f;
    float u = 0.0f, v = 0.0f;
    Color4B color;
};

enum class BlendMode { Alpha, Additive };

/// What a frame maps onto: the design area (points) and the window rectangle (pixels, y down from
/// the window's top-left) it is shown in, letterboxed by the resolution policy.
struct RenderFrame {
    Size designSize;
    Size frameSize;
    Rect viewport;
    Color4B clearColor{0, 0, 0, 255};
};

/// Where the scene graph draws to. Nodes emit textured triangles; a backend batches them.
/// texture == nullptr draws solid colour.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame(const RenderFrame& frame) = 0;
    virtual void drawTriangles(const Texture* texture, BlendMode blend, const Vertex* vertices,
                               std::size_t vertexCount, const uint16_t* indices, std::size_t indexCount) = 0;
    virtual void endFrame() = 0;

    /// Two triangles for a quad given as bottom-left, bottom-right, top-left, top-right.
    void drawQuad(const Texture* texture, BlendMode blend, const Vertex quad[4]) {
        static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        drawTriangles(texture, blend, quad, 4, indices, 6);
    }
};

} // namespace engine

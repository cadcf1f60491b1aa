#pragma once

#include "engine/base/Color4B.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/scene/Renderer.h"

#include <array>
#include <cstdint>

namespace engine {

class Texture;

/// A vertex as a device takes it: target pixels (y down from the top-left), colour, texture
/// coordinates. The layout (two floats, four bytes, two floats) is the one SDL's geometry call
/// reads, so the SDL device hands batches over without copying.
struct DeviceVertex {
    float x = 0.0f, y = 0.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0.0f, v = 0.0f;
};

/// The bars beside a letterboxed design area: a slate that no dark scene shares, and a thin lighter
/// line hugging the design area inside them, so the play field's edge shows on a screen of any
/// shape. Every device that shows a window or a page draws them alike.
struct Letterbox {
    static constexpr Color4B barColor{34, 38, 52, 255};
    static constexpr Color4B edgeColor{96, 110, 150, 255};
    static constexpr int edgePixels = 2;
    /// Target pixels, y down; a strip may reach past the target's sides and is clipped there.
    struct Strip {
        int x, y, w, h;
    };
    /// The edge line around the design area's pixels [x0, x1) x [y0, y1): left, right, top, bottom.
    static std::array<Strip, 4> edges(int x0, int y0, int x1, int y1) {
        return {{{x0 - edgePixels, y0, edgePixels, y1 - y0},
                 {x1, y0, edgePixels, y1 - y0},
                 {x0 - edgePixels, y0 - edgePixels, x1 - x0 + 2 * edgePixels, edgePixels},
                 {x0 - edgePixels, y1, x1 - x0 + 2 * edgePixels, edgePixels}}};
    }
};

/// What a platform must offer to show a frame: clear, draw indexed triangles of one texture and
/// blend mode, present. Textures are uploaded by the device on first use (from the file the
/// texture names, or from its own pixels) and kept in the texture's backend handle.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    /// Clears the viewport (the design area, pixels) to `clear` and what lies around it to the
    /// letterbox's bars (an offscreen target to black); drawing is clipped to the viewport until
    /// endFrame.
    virtual void beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) = 0;
    /// The design size (points across the viewport) of the frames that follow, told before each
    /// beginFrame. A device that draws its own pixels may draw a small viewport at this size and
    /// filter it down, so thin strokes survive; the others need not care.
    virtual void setDesignSize(const Size& designSize) { (void)designSize; }
    /// `texture` nullptr draws solid colour. Indices refer to `vertices`. False when the device
    /// refused the call (the texture could not be loaded, bad indices).
    virtual bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                              int vertexCount, const uint32_t* indices, int indexCount) = 0;
    /// Shows the frame (a window presents, an offscreen target keeps the pixels).
    virtual void endFrame() = 0;
};

} // namespace engine

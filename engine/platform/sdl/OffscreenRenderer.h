#pragma once

#include "engine/base/Color4B.h"
#include "engine/base/Size.h"
#include "engine/render/BatchRenderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A renderer whose target is a surface in memory (SDL's software renderer), for headless runs that
/// want pictures: install it with Director::setRenderer, step frames, then read pixels or write a
/// PNG of the last frame. It needs no display. The surface follows the frame size the director
/// passes in, so it always holds the whole window, borders included.
class OffscreenRenderer : public BatchRenderer {
public:
    explicit OffscreenRenderer(const Size& pixels);
    ~OffscreenRenderer() override;
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    /// False when the surface or its renderer could not be made (reported once).
    bool isValid() const;
    int getWidth() const;
    int getHeight() const;

    void beginFrame(const RenderFrame& frame) override;

    /// Colour of a pixel of the last frame, from the top-left; transparent black outside.
    Color4B getPixel(int x, int y) const;
    /// The last frame as RGBA rows from the top.
    std::vector<uint8_t> getPixels() const;
    /// Writes the last frame as a PNG, atomically; false (reported once) when that fails.
    bool savePng(const std::string& path) const;

private:
    bool resize(int width, int height);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine

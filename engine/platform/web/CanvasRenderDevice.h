#pragma once

#include "engine/render/MemoryRenderDevice.h"

#include <string>

namespace engine {

/// The software fallback and reference: the engine's memory device draws the frame (the same
/// pixels as the desktop's offscreen target), and the frame is put on the page's canvas through its
/// 2D context. Textures come from WebTextures, which the WebGL device shares.
class CanvasRenderDevice : public MemoryRenderDevice {
public:
    /// `canvasTarget`: the html5 target of the canvas ("!canvas"); empty keeps the pixels in memory.
    explicit CanvasRenderDevice(std::string canvasTarget);

    void endFrame() override;

protected:
    const PixelImage* pixelsOf(const Texture& texture) override;

private:
    std::string _target;
};

} // namespace engine

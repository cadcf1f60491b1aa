#pragma once

#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>

namespace engine {

class Texture;

/// A texture's pixels as the software rasterizer reads them (RGBA rows from the top): the image
/// file decoded by PngFile, or a pixel texture's own pixels. One copy per texture, kept in its
/// backend handle and shared by every device that draws in memory (offscreen targets, the window's
/// software path), so switching targets decodes nothing again; a pixel texture's change of
/// revision is picked up on the next use.
class TexturePixels {
public:
    /// nullptr (reported once, with the decoder's reason) when the image cannot be read.
    static const PixelImage* prepare(const Texture& texture);
    /// Image files decoded and pixel textures taken up so far in this process.
    static uint64_t getLoads();

private:
    static void release(void* entry);
};

} // namespace engine

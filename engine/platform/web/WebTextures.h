#pragma once

#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>
#include <vector>

namespace engine {

class Texture;

/// The pixels of the textures a browser device draws, kept in each texture's backend handle: the
/// image file decoded by the engine's PngFile (stb_image in this build), or a pixel texture's own
/// pixels, as RGBA rows from the top, and the device's upload of them. Decoded again when a pixel
/// texture's revision changes.
class WebTextures {
public:
    struct Entry {
        std::vector<uint8_t> rgba;
        PixelImage image;
        /// The WebGL texture name; 0 when not uploaded (or drawn in software).
        unsigned glName = 0;
        uint32_t revision = 0;
        bool loaded = false;
        bool failed = false;
        /// The WebGL upload is older than the pixels.
        bool stale = true;
    };

    /// The texture's entry with its pixels, decoding them when needed; nullptr (reported once) when
    /// the image cannot be read.
    static Entry* prepare(const Texture& texture);

    /// RGBA rows from the top of a PNG (PngFile::decode); false, leaving `out` empty, for anything
    /// it cannot decode.
    static bool decode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, int& width, int& height);

private:
    static void release(void* entry);
};

} // namespace engine

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Reading and writing PNG images as RGBA rows from the top (straight alpha).
class PngFile {
public:
    /// Writes through a temporary file beside `path` that is renamed over it, so a reader sees the
    /// old file or the new one. False when the size does not match the pixels or writing fails.
    static bool write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
    /// Any image SDL_image reads; false (nothing changed) when it cannot.
    static bool read(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);
};

} // namespace engine

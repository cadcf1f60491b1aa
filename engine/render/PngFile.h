#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Reading and writing PNG images as RGBA rows from the top (straight alpha), with no platform:
/// libpng where the system has it, stb_image in the browser's build (the same pixels for every
/// 8-bit image; one of the two sources is compiled, by engine/CMakeLists.txt).
class PngFile {
public:
    /// Writes atomically (FileUtils::writeFileAtomically), so a reader sees the old file or the new
    /// one and only a regular file is ever replaced. False when the size does not match the pixels
    /// or writing fails.
    static bool write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
    /// Images wider or taller than this are refused undecoded (no texture is that large).
    static constexpr unsigned maxSide = 16384;

    /// Any PNG (every colour type and bit depth, checksums checked); false (nothing changed, the
    /// decoder's reason in `error` when given) when it cannot.
    static bool read(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                     std::string* error = nullptr);
    /// The same for a PNG's bytes in memory.
    static bool decode(const uint8_t* bytes, std::size_t size, int& width, int& height,
                       std::vector<uint8_t>& rgba, std::string* error = nullptr);
};

} // namespace engine

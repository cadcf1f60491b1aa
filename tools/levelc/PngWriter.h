#pragma once

#include <cstdint>
#include <vector>

/// Encodes 8-bit RGB pixels as a PNG with uncompressed (stored) deflate blocks: larger than a
/// compressed file but readable by every viewer, and levelc needs no image library for it.
class PngWriter {
public:
    /// `rgb` holds width x height x 3 bytes, rows top to bottom. Empty on a size mismatch.
    static std::vector<uint8_t> encode(int width, int height, const std::vector<uint8_t>& rgb);

    static uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0);
    static uint32_t adler32(const uint8_t* data, std::size_t size);
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// PNG bytes from pixels, in plain C++ with no image library: the zlib stream, the chunks and
/// their checksums. Deflate either stores the rows as they are (large, and trivially checked) or
/// compresses them with LZ77 and the fixed Huffman codes of the deflate format.
class PngEncoder {
public:
    enum class Deflate { Stored, Compressed };

    /// `rgb` holds width x height x 3 bytes, rows top to bottom. Empty on a size mismatch.
    static std::vector<uint8_t> encodeRgb(int width, int height, const std::vector<uint8_t>& rgb,
                                          Deflate mode = Deflate::Stored);

    /// A zlib stream (header, deflate blocks, Adler-32) of `size` bytes.
    static std::vector<uint8_t> zlib(const uint8_t* data, std::size_t size, Deflate mode);

    /// Appends a chunk: length, type, data and the CRC of type and data.
    static void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data);
    static void appendU32(std::vector<uint8_t>& out, uint32_t value);
    static const uint8_t signature[8];

    static uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0);
    static uint32_t adler32(const uint8_t* data, std::size_t size);
};

/// An animated PNG (APNG) built frame by frame from RGBA pixels of one size. Colours are mapped to
/// a fixed palette of 6 x 7 x 6 levels (252 colours) without dithering, so that a still part of the
/// picture stays the same bytes from frame to frame; every frame after the first holds only the
/// rectangle that changed since the one before, put in place over it. Viewers without APNG support show
/// the first frame. It loops for ever.
class ApngBuilder {
public:
    /// Each frame shows for delayNumerator / delayDenominator seconds.
    ApngBuilder(int width, int height, uint16_t delayNumerator, uint16_t delayDenominator);

    /// False (nothing added) when `rgba` is not width x height x 4 bytes.
    bool addFrame(const std::vector<uint8_t>& rgba);
    int frameCount() const { return static_cast<int>(frames.size()); }

    /// The whole file; empty when no frame was added.
    std::vector<uint8_t> finish() const;

    /// The palette index of a colour, and the colour of an index (RGB).
    static uint8_t paletteIndex(uint8_t r, uint8_t g, uint8_t b);
    static void paletteColor(uint8_t index, uint8_t rgb[3]);
    static constexpr int paletteSize = 6 * 7 * 6;

private:
    struct Frame {
        uint32_t x = 0, y = 0, width = 0, height = 0;
        std::vector<uint8_t> zlib;
    };

    int width;
    int height;
    uint16_t delayNumerator;
    uint16_t delayDenominator;
    std::vector<uint8_t> last;
    std::vector<Frame> frames;
};

} // namespace engine

/*
 * Writes PNG stills and animations with its own deflate encoder. Pixel rows get a filter byte
 * each, zlib() turns them into stored blocks or one compressed block plus a checksum, and
 * appendChunk() frames the result. encodeRgb() does all this in one call. ApngBuilder instead maps
 * each frame to a fixed palette and compresses just the rectangle that differs from the frame
 * before; finish() then lays out the collected frames as chunks, so they must be added in display
 * order.
 */
#include "engine/base/PngEncoder.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

/// Bits into bytes, least significant bit first, as deflate packs them.
class BitWriter {
public:
    // Keeps a reference, so the vector must outlive the writer. Without a final flush() up to
    // seven bits would be lost.
    explicit BitWriter(std::vector<uint8_t>& out) : out(out) {}

    // value must have no bits set at or above count, or they would spill into the next field.
    // Fewer than 8 bits are pending on entry, so the buffer has room for 25 more. From empty,
    // bits(1, 1) and then bits(1, 2) leave binary 011 pending.
    void bits(uint32_t value, int count) {
        buffer |= value << filled;
        filled += count;
        while (filled >= 8) {
            out.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            filled -= 8;
        }
    }
    /// A Huffman code, which deflate sends most significant bit first.
    void code(uint32_t value, int count) {
        // bits() sends the low bit first, so mirroring the code makes its top bit go out first:
        // 110 becomes 011.
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) {
            reversed = (reversed << 1) | ((value >> i) & 1u);
        }
        bits(reversed, count);
    }
    void flush() {
        if (filled > 0) {
            out.push_back(static_cast<uint8_t>(buffer));
        }
        buffer = 0;
        filled = 0;
    }

private:
    std::vector<uint8_t>& out;
    uint32_t buffer = 0;
    int filled = 0;
};

// Each length or distance class has a base and a number of extra bits that select a value within
// the class. The base and extra tables are indexed together and must stay in step.
constexpr std::array<uint16_t, 29> lengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> lengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> distanceBase{1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> distanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of deflate.
void symbol(BitWriter& out, int s) {
    // The ranges use codes of 8, 9, 7 and 8 bits. The literal 65 goes out as 0x71 in 8 bits, the
    // end marker 256 as seven zero bits.
    if (s < 144) {
        out.code(0x30u + static_cast<uint32_t>(s), 8);
    } else if (s < 256) {
        out.code(0x190u + static_cast<uint32_t>(s - 144), 9);
    } else if (s < 280) {
        out.code(static_cast<uint32_t>(s - 256), 7);
    } else {
        out.code(0xC0u + static_cast<uint32_t>(s - 280), 8);
    }
}

// Takes the last class whose base does not exceed the value and puts the remainder into extra
// bits. Length 20 at distance 10 gives length class 12 (base 19), so symbol 269 and a 1 in two
// bits, then distance class 6 (base 9) and a 1 in two bits. length must be at least 3 and distance
// at least 1, or the searches would run below index 0.
void match(BitWriter& out, int length, int distance) {
    int l = static_cast<int>(lengthBase.size()) - 1;
    while (lengthBase[static_cast<std::size_t>(l)] > length) {
        --l;
    }
    symbol(out, 257 + l);
    out.bits(static_cast<uint32_t>(length - lengthBase[static_cast<std::size_t>(l)]),
             lengthExtra[static_cast<std::size_t>(l)]);
    int d = static_cast<int>(distanceBase.size()) - 1;
    while (distanceBase[static_cast<std::size_t>(d)] > distance) {
        --d;
    }
    out.code(static_cast<uint32_t>(d), 5);
    out.bits(static_cast<uint32_t>(distance - distanceBase[static_cast<std::size_t>(d)]),
             distanceExtra[static_cast<std::size_t>(d)]);
}

// One fixed-Huffman block over the whole input; matches are found through hash chains of the
// three bytes that start them, within deflate's 32 KiB window.
void compress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& z) {
    constexpr int window = 32768;
    constexpr int hashBits = 15;
    constexpr int maxChain = 48;
    constexpr int maxLength = 258;
    // head holds the newest position for each hash; previous, a ring indexed by position modulo
    // the window, holds the one before it. -1 ends a chain.
    std::vector<int32_t> head(std::size_t{1} << hashBits, -1);
    std::vector<int32_t> previous(window, -1);
    // Reads three bytes, so i + 2 must be below size. The product wraps at 32 bits and its top 15
    // bits index head.
    auto hashAt = [data](std::size_t i) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        return (v * 2654435761u) >> (32 - hashBits);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 < size) {
            const uint32_t h = hashAt(i);
            previous[i % window] = head[h];
            head[h] = static_cast<int32_t>(i);
        }
    };

    BitWriter out(z);
    out.bits(1, 1); // the last block
    out.bits(1, 2); // fixed codes
    std::size_t i = 0;
    while (i < size) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + 2 < size) {
            int32_t candidate = head[hashAt(i)];
            const int limit = static_cast<int>(std::min<std::size_t>(maxLength, size - i));
            for (int chain = 0; candidate >= 0 && chain < maxChain; ++chain) {
                const int distance = static_cast<int>(i) - candidate;
                // Chains run from newest to oldest, so once a candidate is out of reach, the rest
                // of its chain is too.
                if (distance > window - 1 || distance <= 0) {
                    break;
                }
                int length = 0;
                // The match may run past i into the bytes being encoded, as the decoder copies one
                // byte at a time. Six equal bytes become one literal and a match of length 5 at
                // distance 1.
                while (length < limit && data[static_cast<std::size_t>(candidate) + static_cast<std::size_t>(length)] ==
                                             data[i + static_cast<std::size_t>(length)]) {
                    ++length;
                }
                // On equal lengths the earlier find stays; it is nearer and never needs more
                // distance bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) {
                        break;
                    }
                }
                const int32_t next = previous[static_cast<std::size_t>(candidate) % window];
                // Only a strictly older position continues the walk, so it cannot loop.
                if (next >= candidate) {
                    break;
                }
                candidate = next;
            }
        }
        if (bestLength >= 3) {
            match(out, bestLength, bestDistance);
            // Positions inside the match are indexed as well, so later data can match from its
            // middle.
            for (int k = 0; k < bestLength; ++k) {
                insert(i + static_cast<std::size_t>(k));
            }
            i += static_cast<std::size_t>(bestLength);
        } else {
            // Deflate has no match shorter than three bytes, so the byte goes out as a literal.
            symbol(out, data[i]);
            insert(i);
            ++i;
        }
    }
    // The decoder needs the end marker to leave the block, even when the input was empty.
    symbol(out, 256);
    out.flush();
}

// A stored block has a 16-bit length, hence the split: 70000 bytes become blocks of 65535 and
// 4465. The loop tests at the end so that empty input still gets its one final block.
void store(const uint8_t* data, std::size_t size, std::vector<uint8_t>& z) {
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, size - at);
        const bool last = at + n == size;
        // This byte holds the last-block bit, block type 0 and the padding that brings the length
        // field to a byte boundary.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated with its bits inverted, as a check for the decoder.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), data + at, data + at + n);
        at += n;
    } while (at < size);
}

// colorType is 2 for the RGB still and 3 for palette frames.
std::vector<uint8_t> header(uint32_t width, uint32_t height, uint8_t colorType) {
    std::vector<uint8_t> ihdr;
    PngEncoder::appendU32(ihdr, width);
    PngEncoder::appendU32(ihdr, height);
    // 8 bits a sample, deflate, adaptive filtering (each row says its filter), no interlace.
    ihdr.insert(ihdr.end(), {8, colorType, 0, 0, 0});
    return ihdr;
}

} // namespace

const uint8_t PngEncoder::signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first, as PNG and the zlib checksum need it: 258 gives 0, 0, 1, 2.
void PngEncoder::appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void PngEncoder::appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendU32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so the start is taken after the length is
    // written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendU32(out, crc32(out.data() + start, out.size() - start));
}

// Passing an earlier result as crc continues it over the next piece of data; 0 starts afresh. The
// inversions at the end of one call and the start of the next cancel out.
uint32_t PngEncoder::crc32(const uint8_t* data, std::size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// a is 1 plus the sum of the bytes and b the sum of the successive values of a. A single byte 5
// makes both 6, so the result is 0x00060006. Reducing at each step keeps the sums from
// overflowing.
uint32_t PngEncoder::adler32(const uint8_t* data, std::size_t size) {
    uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> PngEncoder::zlib(const uint8_t* data, std::size_t size, Deflate mode) {
    // zlib requires these two bytes, read as one number, to be a multiple of 31: 0x7801 is 31 *
    // 991.
    std::vector<uint8_t> z = {0x78, 0x01};
    if (mode == Deflate::Stored) {
        store(data, size, z);
    } else {
        compress(data, size, z);
    }
    // The checksum is taken over the uncompressed bytes, whichever mode was used.
    appendU32(z, adler32(data, size));
    return z;
}

std::vector<uint8_t> PngEncoder::encodeRgb(int width, int height, const std::vector<uint8_t>& rgb, Deflate mode) {
    // The exact size check keeps the row iterators below within rgb; a mismatch yields an empty
    // result.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return {};
    }
    // Each row starts with filter type 0 (none).
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    std::vector<uint8_t> out(signature, signature + 8);
    appendChunk(out, "IHDR", header(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 2));
    appendChunk(out, "IDAT", zlib(raw.data(), raw.size(), mode));
    appendChunk(out, "IEND", {});
    return out;
}

// --- animation -----------------------------------------------------------------------------------

ApngBuilder::ApngBuilder(int width, int height, uint16_t delayNumerator, uint16_t delayDenominator)
    : width(std::max(0, width)), height(std::max(0, height)), delayNumerator(delayNumerator),
      delayDenominator(delayDenominator) {}

// Rounds the channels to 6, 7 and 6 levels, giving indexes 0 to 251. The colour (255, 128, 0)
// becomes levels 5, 3 and 0, so 5 * 42 + 3 * 6 + 0 = 228.
uint8_t ApngBuilder::paletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    const int ri = (r * 5 + 127) / 255;
    const int gi = (g * 6 + 127) / 255;
    const int bi = (b * 5 + 127) / 255;
    return static_cast<uint8_t>(ri * 42 + gi * 6 + bi);
}

// Takes the index apart again: 228 gives levels 5, 3 and 0 and the colour (255, 127, 0). An index
// past the end gets the last colour.
void ApngBuilder::paletteColor(uint8_t index, uint8_t rgb[3]) {
    const int i = std::min<int>(index, paletteSize - 1);
    rgb[0] = static_cast<uint8_t>((i / 42) * 255 / 5);
    rgb[1] = static_cast<uint8_t>(((i / 6) % 7) * 255 / 6);
    rgb[2] = static_cast<uint8_t>((i % 6) * 255 / 5);
}

// Alpha is ignored. A buffer of the wrong size, or a builder with no area, returns false and
// changes nothing.
bool ApngBuilder::addFrame(const std::vector<uint8_t>& rgba) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels == 0 || rgba.size() != pixels * 4) {
        return false;
    }
    std::vector<uint8_t> indexed(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        indexed[i] = paletteIndex(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
    }
    // The rectangle that changed; the first frame is the whole picture, and a frame like the last
    // one is a single pixel drawn again.
    int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
    // Palette indexes are compared, so a colour change too small to alter the index does not
    // count.
    if (!last.empty()) {
        // The rectangle starts inside out, so the first differing pixel sets all four edges, and
        // x1 stays -1 when nothing differs.
        x0 = width;
        y0 = height;
        x1 = -1;
        y1 = -1;
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                if (indexed[row + static_cast<std::size_t>(x)] != last[row + static_cast<std::size_t>(x)]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        if (x1 < 0) {
            x0 = x1 = y0 = y1 = 0;
        }
    }
    Frame frame;
    frame.x = static_cast<uint32_t>(x0);
    frame.y = static_cast<uint32_t>(y0);
    frame.width = static_cast<uint32_t>(x1 - x0 + 1);
    frame.height = static_cast<uint32_t>(y1 - y0 + 1);
    std::vector<uint8_t> raw;
    raw.reserve((frame.width + 1) * frame.height);
    for (int y = y0; y <= y1; ++y) {
        raw.push_back(0);
        const auto row = indexed.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width + x0);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(frame.width));
    }
    frame.zlib = PngEncoder::zlib(raw.data(), raw.size(), PngEncoder::Deflate::Compressed);
    frames.push_back(std::move(frame));
    // The whole picture is kept, not just the rectangle, because the next frame is compared pixel
    // by pixel against all of it.
    last = std::move(indexed);
    return true;
}

// Reads the frames without consuming them, so more can be added and finish() called again.
std::vector<uint8_t> ApngBuilder::finish() const {
    if (frames.empty()) {
        return {};
    }
    std::vector<uint8_t> out(PngEncoder::signature, PngEncoder::signature + 8);
    PngEncoder::appendChunk(out, "IHDR", header(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3));
    std::vector<uint8_t> palette;
    for (int i = 0; i < paletteSize; ++i) {
        uint8_t rgb[3];
        paletteColor(static_cast<uint8_t>(i), rgb);
        palette.insert(palette.end(), rgb, rgb + 3);
    }
    // The palette and the animation header must both precede the image data.
    PngEncoder::appendChunk(out, "PLTE", palette);
    std::vector<uint8_t> control;
    PngEncoder::appendU32(control, static_cast<uint32_t>(frames.size()));
    PngEncoder::appendU32(control, 0); // loop for ever
    PngEncoder::appendChunk(out, "acTL", control);

    // One counter numbers the fcTL and fdAT chunks together: the first frame uses 0, the second 1
    // and 2, the third 3 and 4.
    uint32_t sequence = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        std::vector<uint8_t> fctl;
        PngEncoder::appendU32(fctl, sequence++);
        PngEncoder::appendU32(fctl, frame.width);
        PngEncoder::appendU32(fctl, frame.height);
        PngEncoder::appendU32(fctl, frame.x);
        PngEncoder::appendU32(fctl, frame.y);
        // The delay is a fraction of a second, high byte first, and the same for each frame.
        fctl.push_back(static_cast<uint8_t>(delayNumerator >> 8));
        fctl.push_back(static_cast<uint8_t>(delayNumerator));
        fctl.push_back(static_cast<uint8_t>(delayDenominator >> 8));
        fctl.push_back(static_cast<uint8_t>(delayDenominator));
        fctl.push_back(0); // keep the frame when the next one comes
        fctl.push_back(0); // its pixels replace those under it
        PngEncoder::appendChunk(out, "fcTL", fctl);
        // The first frame covers the full canvas and goes out as IDAT, so a viewer without
        // animation support shows it as a still.
        if (f == 0) {
            PngEncoder::appendChunk(out, "IDAT", frame.zlib);
        } else {
            std::vector<uint8_t> fdat;
            PngEncoder::appendU32(fdat, sequence++);
            fdat.insert(fdat.end(), frame.zlib.begin(), frame.zlib.end());
            PngEncoder::appendChunk(out, "fdAT", fdat);
        }
    }
    PngEncoder::appendChunk(out, "IEND", {});
    return out;
}

} // namespace engine

// The engine's own PNG encoder, read back by an independent decoder (libpng, through PngFile::read).
#include "engine/base/PngEncoder.h"
#include "engine/render/PngFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::ApngBuilder;
using engine::PngEncoder;

// Reads four bytes with the highest first, the order PNG uses for its numbers. The caller must
// make sure that at + 3 lies inside the buffer.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// One PNG chunk without its length and CRC, which chunksOf has already used up.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Every chunk, each with its CRC checked.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& png) {
    std::vector<Chunk> out;
    EXPECT_TRUE(png.size() >= 8 && std::equal(png.begin(), png.begin() + 8, PngEncoder::signature));
    std::size_t at = 8;
    // Each chunk has 12 bytes around its data: 4 of length, 4 of type and 4 of CRC. An empty chunk
    // such as IEND is therefore exactly 12 long.
    while (at + 12 <= png.size()) {
        const uint32_t length = be32(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
                std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
        // The CRC covers the type and the data but not the length field, hence the start at at + 4
        // and the 4 extra bytes.
        EXPECT_EQ(be32(png, at + 8 + length), PngEncoder::crc32(png.data() + at + 4, length + 4)) << c.type;
        out.push_back(std::move(c));
        at += 12 + length;
    }
    // Ending exactly at the file's size rules out stray bytes after the last chunk.
    EXPECT_EQ(at, png.size());
    return out;
}

bool decode(const std::vector<uint8_t>& png, const std::string& path, int& w, int& h, std::vector<uint8_t>& rgba) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before read opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    return engine::PngFile::read(path, w, h, rgba);
}

// Pictures that exercise the compressor: flat areas (long matches), noise (literals), repeats
// further back than one row, and a size that is not a multiple of anything.
std::vector<uint8_t> picture(int w, int h, int kind) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // A fixed seed gives the same noise on every run, so a failure can be repeated. The top byte
    // is used below because the low bits of such a generator repeat after short periods.
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245u + 12345u;
                uint8_t v = 0;
                switch (kind) {
                case 0: v = 40; break;
                case 1: v = static_cast<uint8_t>(noise >> 24); break;
                // Blocks of 7 by 5 pixels in the four levels 0, 60, 120 and 180. At x = 14, y = 5,
                // c = 1 the sum is 2 + 1 + 3 = 6, which gives level 2, or 120.
                case 2: v = static_cast<uint8_t>((x / 7 + y / 5 + c * 3) % 4 * 60); break;
                default: v = static_cast<uint8_t>((x * 3 + y * 5 + c * 70) & 0xFF); break;
                }
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = v;
            }
        }
    }
    return rgb;
}

TEST(PngEncoderTest, StoredAndCompressedPicturesDecodeToTheirPixels) {
    testfiles::TempFolder tmp;
    struct Case {
        int w, h, kind;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{17, 3, 0}, Case{200, 100, 0}, Case{64, 48, 1}, Case{131, 77, 2},
                         Case{300, 200, 3}}) {
        const std::vector<uint8_t> rgb = picture(c.w, c.h, c.kind);
        for (auto mode : {PngEncoder::Deflate::Stored, PngEncoder::Deflate::Compressed}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " kind " + std::to_string(c.kind) +
                         (mode == PngEncoder::Deflate::Stored ? " stored" : " compressed"));
            const std::vector<uint8_t> png = PngEncoder::encodeRgb(c.w, c.h, rgb, mode);
            // Called for its checks of signature, lengths and CRCs; the returned list is not
            // needed.
            chunksOf(png);
            int w = 0, h = 0;
            std::vector<uint8_t> rgba;
            ASSERT_TRUE(decode(png, tmp / "p.png", w, h, rgba));
            ASSERT_EQ(w, c.w);
            ASSERT_EQ(h, c.h);
            // The decoder returns four bytes a pixel and the source has three, hence the two
            // strides.
            for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
                ASSERT_EQ(rgba[i * 4], rgb[i * 3]) << i;
                ASSERT_EQ(rgba[i * 4 + 1], rgb[i * 3 + 1]) << i;
                ASSERT_EQ(rgba[i * 4 + 2], rgb[i * 3 + 2]) << i;
            }
            // Only the flat 200 × 100 picture gets here: its 60000 bytes must shrink below 1200.
            // In the flat 17 × 3 one the fixed chunk bytes would outweigh any gain.
            if (mode == PngEncoder::Deflate::Compressed && c.kind == 0 && c.w * c.h >= 10000) {
                EXPECT_LT(png.size(), rgb.size() / 50) << "a flat picture compresses";
            }
        }
    }
    // A 2 × 2 picture needs 12 bytes; one byte short yields an empty result instead of a file.
    EXPECT_TRUE(PngEncoder::encodeRgb(2, 2, std::vector<uint8_t>(11)).empty());
}

TEST(PngEncoderTest, AnAnimationHoldsEachFrameAsTheRectangleThatChanged) {
    testfiles::TempFolder tmp;
    constexpr int w = 40, h = 30;
    // A dark picture, the same with a block lit, the same again, then the block moved.
    auto frame = [](int bx, int by) {
        std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i + 2] = 102;
            rgba[i + 3] = 255;
        }
        // A negative corner fails the condition at once, so frame(-10, -10) is the dark picture
        // without a block.
        for (int y = by; y >= 0 && y < by + 5; ++y) {
            for (int x = bx; x >= 0 && x < bx + 6; ++x) {
                uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = 255;
                p[1] = 170;
            }
        }
        return rgba;
    };
    ApngBuilder apng(w, h, 4, 60);
    // A frame needs 40 × 30 × 4 = 4800 bytes. The refused one must leave no trace, as the frame
    // count of 4 and the sequence numbers below confirm.
    EXPECT_FALSE(apng.addFrame(std::vector<uint8_t>(10)));
    for (auto [bx, by] : {std::pair{-10, -10}, {3, 4}, {3, 4}, {20, 10}}) {
        ASSERT_TRUE(apng.addFrame(frame(bx, by)));
    }
    const std::vector<uint8_t> file = apng.finish();
    const std::vector<Chunk> chunks = chunksOf(file);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data[9], 3) << "palette colours";
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[1].data.size(), 3u * ApngBuilder::paletteSize);
    EXPECT_EQ(chunks[2].type, "acTL");
    // The first four bytes of acTL are the number of frames.
    EXPECT_EQ(be32(chunks[2].data, 0), 4u);

    // Frame rectangles (x, y, w, h) and the shared sequence numbers of fcTL and fdAT.
    struct Rect {
        uint32_t x, y, w, h;
    };
    // The repeated frame has no change, yet a frame may not be empty, so it becomes a single
    // pixel. The last rectangle covers both the block's old place and its new one: x from 3 to 25
    // is 23 wide, y from 4 to 14 is 11 high.
    const Rect expected[] = {{0, 0, w, h}, {3, 4, 6, 5}, {0, 0, 1, 1}, {3, 4, 23, 11}};
    uint32_t sequence = 0;
    int frameIndex = -1;
    for (const Chunk& c : chunks) {
        if (c.type == "fcTL") {
            ++frameIndex;
            ASSERT_LT(frameIndex, 4);
            // Both chunk types draw on one counter. The first frame's pixels sit in IDAT, which
            // carries no number, so the second fcTL follows with 1.
            EXPECT_EQ(be32(c.data, 0), sequence++);
            const Rect& r = expected[frameIndex];
            EXPECT_EQ(be32(c.data, 4), r.w) << frameIndex;
            EXPECT_EQ(be32(c.data, 8), r.h) << frameIndex;
            EXPECT_EQ(be32(c.data, 12), r.x) << frameIndex;
            EXPECT_EQ(be32(c.data, 16), r.y) << frameIndex;
            // The delay is a fraction of a second in two 16-bit numbers, here the 4 and 60 given
            // to the builder.
            EXPECT_EQ((c.data[20] << 8) | c.data[21], 4);
            EXPECT_EQ((c.data[22] << 8) | c.data[23], 60);
        } else if (c.type == "fdAT") {
            EXPECT_EQ(be32(c.data, 0), sequence++);
        }
    }
    EXPECT_EQ(frameIndex, 3);
    EXPECT_EQ(chunks.back().type, "IEND");

    // The last frame's pixels, as a picture of their own: the block has left (3, 4) and lit (20, 10).
    std::vector<uint8_t> last(PngEncoder::signature, PngEncoder::signature + 8);
    std::vector<uint8_t> header = chunks[0].data;
    // Only width and height change, to 23 × 11. The remaining header bytes stay, so the pixel data
    // is still read with the same depth and colour type.
    header[0] = header[1] = header[2] = 0;
    header[3] = 23;
    header[4] = header[5] = header[6] = 0;
    header[7] = 11;
    PngEncoder::appendChunk(last, "IHDR", header);
    PngEncoder::appendChunk(last, "PLTE", chunks[1].data);
    // The last frame's data stands directly before IEND.
    const Chunk& fdat = chunks[chunks.size() - 2];
    ASSERT_EQ(fdat.type, "fdAT");
    // An fdAT chunk is a 4-byte sequence number followed by what an IDAT would hold, so dropping
    // those bytes lets an ordinary decoder read the frame.
    PngEncoder::appendChunk(last, "IDAT", std::vector<uint8_t>(fdat.data.begin() + 4, fdat.data.end()));
    PngEncoder::appendChunk(last, "IEND", {});
    int lw = 0, lh = 0;
    std::vector<uint8_t> lastPixels;
    ASSERT_TRUE(decode(last, tmp / "last.png", lw, lh, lastPixels));
    ASSERT_EQ(lw, 23);
    ASSERT_EQ(lh, 11);
    EXPECT_EQ(lastPixels[0], 0) << "dark where the block was";
    // The picture starts at (3, 4), so row 6, column 17 is the point (20, 10), the new block's
    // corner.
    EXPECT_EQ(lastPixels[(6 * 23 + 17) * 4], 255) << "lit where it is now";

    // A viewer without animation shows the first frame, in the palette's colours.
    int dw = 0, dh = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(decode(file, tmp / "a.png", dw, dh, rgba));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    uint8_t dark[3];
    // Colours are reduced to the palette, so the expected value is what the palette makes of the
    // dark pixel.
    ApngBuilder::paletteColor(ApngBuilder::paletteIndex(0, 0, 102), dark);
    EXPECT_EQ(rgba[0], dark[0]);
    EXPECT_EQ(rgba[2], dark[2]);
    EXPECT_EQ(dark[2], 102) << "the palette holds this blue exactly";
}

TEST(PngEncoderTest, ThePaletteMapsEachOfItsColoursToItself) {
    // If every index comes back, no two entries share a colour either, as one colour can only give
    // one index.
    for (int i = 0; i < ApngBuilder::paletteSize; ++i) {
        uint8_t rgb[3];
        ApngBuilder::paletteColor(static_cast<uint8_t>(i), rgb);
        EXPECT_EQ(ApngBuilder::paletteIndex(rgb[0], rgb[1], rgb[2]), i);
    }
    EXPECT_EQ(ApngBuilder::paletteIndex(255, 255, 255), ApngBuilder::paletteSize - 1);
    EXPECT_EQ(ApngBuilder::paletteIndex(0, 0, 0), 0);
}

} // namespace

// PngFile (libpng natively, stb_image in the browser's build): what it writes reads back pixel for pixel, and a damaged or oversized
// file is refused with a reason and leaves the caller's pixels alone.
#include "engine/base/PngEncoder.h"
#include "engine/render/PngFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::PngEncoder;
using engine::PngFile;

// Opening for output truncates, so each case below replaces the damaged file of the case before
// it.
void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(PngFileTest, WrittenPixelsReadBackExactlyWithTheirAlpha) {
    testfiles::TempFolder tmp;
    const int w = 13, h = 7;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // Neighbouring bytes differ and alpha takes many values: the first pixel's is 3 × 37 =
        // 111, the second's 7 × 37 + 1 = 260, stored as 4. A reader or writer that dropped alpha
        // or multiplied colours by it would not return these bytes.
        rgba[i] = static_cast<uint8_t>(i * 37 + i / 4);
    }
    const std::string path = tmp.path() + "/p.png";
    ASSERT_TRUE(PngFile::write(path, w, h, rgba));
    int rw = 0, rh = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(PngFile::read(path, rw, rh, back));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgba);
}

TEST(PngFileTest, DamagedOrOversizedFilesAreRefusedWithAReason) {
    testfiles::TempFolder tmp;
    const std::vector<uint8_t> good = PngEncoder::encodeRgb(4, 4, std::vector<uint8_t>(4 * 4 * 3, 90));
    // IHDR's data starts at byte 16: width, height; its CRC follows at 29.
    auto resealHeader = [](std::vector<uint8_t>& b) {
        // The CRC runs over the 4 type bytes from byte 12 and the 13 data bytes after them.
        // Without a new one the oversized header would be refused for its checksum, and the width
        // limit would never be tested.
        const uint32_t crc = PngEncoder::crc32(b.data() + 12, 17);
        for (int i = 0; i < 4; ++i) {
            b[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        }
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason; // a part of the error, or "" for any
    };
    // The wrong-checksum case flips a bit of the width and leaves the CRC as it was, while the
    // oversized case reseals the header, so there the width is the only fault.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, ""},
        {"not a PNG", [](auto& b) { b[1] = 'X'; }, ""},
        {"cut in the pixels", [](auto& b) { b.resize(b.size() - 20); }, ""},
        {"header checksum wrong", [](auto& b) { b[17] ^= 1; }, ""},
        {"wider than any texture",
         [&](auto& b) {
             // The width is stored highest byte first: 0x5001 is 5 × 4096 + 1.
             b[16] = 0, b[17] = 0, b[18] = 0x50, b[19] = 0x01; // 20481 pixels
             resealHeader(b);
         },
         "16384"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = tmp.path() + "/bad.png";
        put(path, bytes);
        // Values no successful read would leave behind, so the checks below can tell that a
        // refused file wrote neither the width nor the pixels.
        int w = -1, h = -1;
        std::vector<uint8_t> pixels{1, 2, 3};
        std::string error;
        EXPECT_FALSE(PngFile::read(path, w, h, pixels, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    // Here read gets no error string, so a failure must also be reported when the caller asks for
    // no reason.
    EXPECT_FALSE(PngFile::read(tmp.path() + "/missing.png", w, h, pixels));
}

} // namespace

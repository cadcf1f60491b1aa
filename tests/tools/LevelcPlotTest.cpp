/*
 * Runs the levelc tool as a child process and checks the plots it draws by decoding the PNG files
 * with a small reader of its own. The reader verifies checksums and layout and gathers the colours
 * present, so a test can ask whether a kind of mark was drawn without fixing its position. The
 * printed plot summary is compared with the tool's own description, and with a level small enough
 * to work out by hand. Each test writes into its own temporary folder.
 */
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Joins stdout and stderr and reads them to the end before pclose collects the exit status. A tool
// that cannot be started or ends by a signal gives -1. The shell splits args at spaces, so paths
// must not contain any.
ToolRun levelc(const std::string& args) {
    const std::string cmd = std::string(PYRELITH_BINARY_DIR "/tools/levelc/levelc ") + args + " 2>&1";
    ToolRun r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Puts a space before each path, the first included, so the result can be appended straight to a
// command. Callers that want a single path skip that leading space. The paths are sorted because a
// directory is listed in no fixed order.
std::string shippedLevels() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(PYRELITH_SOURCE_DIR "/levels")) {
        if (e.path().extension() == ".json") {
            files.push_back(e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::string joined;
    for (const auto& f : files) {
        joined += " " + f;
    }
    return joined;
}

// Reads a big-endian number, as PNG stores its lengths and checksums. Each byte goes through
// uint8_t first, since a signed char of 0x80 or more would otherwise spread its sign over the
// upper bits. Four bytes must be present from at on.
uint32_t be32(const std::string& s, std::size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// Bit-by-bit CRC-32 as PNG defines it, lowest bit first, with the register inverted at the start
// and at the end. It is slow but independent of the code under test.
uint32_t crc32(const std::string& s, std::size_t at, std::size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = at; i < at + size; ++i) {
        c ^= uint8_t(s[i]);
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFu;
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::set<uint32_t> colors;
};

// Reads the plot back: every chunk's CRC, an 8-bit RGB header, and the pixel rows out of the
// stored deflate blocks levelc writes (with the zlib Adler-32 checked).
Picture readPng(const std::string& png) {
    Picture pic;
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::string idat;
    std::size_t at = 8;
    // Twelve bytes are the least a chunk takes: length, type and CRC of four bytes each, around
    // len bytes of data.
    while (at + 12 <= png.size()) {
        const uint32_t len = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        EXPECT_LE(at + 12 + len, png.size());
        // The CRC covers the type and the data but not the length, hence the start at + 4 and the
        // size len + 4.
        EXPECT_EQ(be32(png, at + 8 + len), crc32(png, at + 4, len + 4)) << type;
        if (type == "IHDR") {
            pic.width = be32(png, at + 8);
            pic.height = be32(png, at + 12);
            // After width and height come bit depth 8, colour type 2 for RGB, and zero for
            // compression, filter and interlace. The explicit length 5 is needed because the
            // literal contains zero bytes.
            EXPECT_EQ(png.substr(at + 16, 5), std::string("\x08\x02\x00\x00\x00", 5));
        } else if (type == "IDAT") {
            // The image stream may be split over several IDAT chunks at any byte, so the parts are
            // joined before anything is decoded.
            idat += png.substr(at + 8, len);
        }
        at += 12 + len;
    }
    EXPECT_EQ(at, png.size());
    std::string raw;
    // Skips the two-byte zlib header. Each stored block then has a flag byte, a two-byte
    // little-endian length and that length's complement, five bytes in all before the data.
    std::size_t z = 2;
    for (bool last = false; !last && z + 5 <= idat.size();) {
        last = idat[z] & 1;
        EXPECT_EQ(idat[z] & 6, 0) << "stored blocks only";
        const std::size_t n = uint8_t(idat[z + 1]) | (uint8_t(idat[z + 2]) << 8);
        raw += idat.substr(z + 5, n);
        z += 5 + n;
    }
    // Adler-32 runs over the unpacked bytes; after the last block z stands on the stored value,
    // which is big-endian.
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + uint8_t(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    EXPECT_EQ(be32(idat, z), (b << 16) | a);
    // Each row is one filter byte and three bytes a pixel, so a picture 600 wide would have rows
    // of 1801 bytes.
    const std::size_t stride = std::size_t(pic.width) * 3 + 1;
    EXPECT_EQ(raw.size(), stride * pic.height);
    // The size is tested again because a failed EXPECT does not stop the function, and a short
    // stream must not be read past its end.
    for (std::size_t y = 0; y < pic.height && (y + 1) * stride <= raw.size(); ++y) {
        // Filter 0 means the row holds plain colour values, which is what lets the loop below read
        // them without undoing a prediction.
        EXPECT_EQ(raw[y * stride], 0);
        for (std::size_t x = 0; x < pic.width; ++x) {
            const std::size_t i = y * stride + 1 + x * 3;
            pic.colors.insert((uint32_t(uint8_t(raw[i])) << 16) | (uint32_t(uint8_t(raw[i + 1])) << 8) |
                              uint8_t(raw[i + 2]));
        }
    }
    return pic;
}

std::vector<std::string> linesStarting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        // Without a final newline find gives npos, and the minimum turns that into the end of the
        // text, so the last line still counts.
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
        at = end + 1;
    }
    return lines;
}

TEST(LevelcPlotTest, PlotsEveryShippedLevelAndAgreesWithTheDescription) {
    TempFolder tmp;
    const std::string png = tmp / "levels.png";
    const ToolRun r = levelc("describe --plot " + png + shippedLevels());
    ASSERT_EQ(r.status, 0) << r.out;
    const auto described = linesStarting(r.out, "  released ");
    const auto plotted = linesStarting(r.out, "plot level ");
    ASSERT_FALSE(plotted.empty());
    ASSERT_EQ(plotted.size(), described.size());
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        // "  released 100: ..." and "plot level 0: released 100, ...": the same count.
        const std::string count = described[i].substr(11, described[i].find(':') - 11);
        EXPECT_NE(plotted[i].find(": released " + count + ","), std::string::npos) << plotted[i];
    }

    const Picture all = readPng(readFile(png));
    EXPECT_GT(all.width, 600u);
    // Meteoroid bars, the level-end and boss-halt marks, and the star pickups are drawn.
    for (uint32_t color : {0xA07350u, 0xEB463Cu, 0xFAA03Cu, 0xFFD700u}) {
        EXPECT_TRUE(all.colors.count(color)) << std::hex << color;
    }

    const std::string one = tmp / "one.png";
    // Takes the first path without its leading space, up to the space before the second.
    const std::string first = shippedLevels().substr(1, shippedLevels().find(' ', 1) - 1);
    ASSERT_EQ(levelc("describe --plot " + one + " " + first).status, 0);
    // A plot of one level has to be lower than the plot of them all, so this needs at least two
    // shipped levels.
    EXPECT_LT(readPng(readFile(one)).height, all.height);
}

// The loop's own wait passes once, to 1.0 s, and its three passes release at 3.0, 5.0 and 7.0 s.
// The two ducks follow together at 7.5 s, where the level ends. That makes five releases, and the
// last three fall within one second, which is the peak of 3.
TEST(LevelcPlotTest, CountsLoopPassesPickupsAndThePeakOfASmallLevel) {
    TempFolder tmp;
    const std::string level = tmp / "loop.json";
    writeFile(level, R"({"actions": [
        {"wait": 1.0, "type": "LoopBegin", "count": 3},
        {"wait": 2.0, "type": "Line", "breakable": "Ufo1", "bonus": "None"},
        {"wait": 0.0, "type": "LoopEnd"},
        {"wait": 0.5, "type": "Line", "breakable": "Duck", "bonus": "Shield"},
        {"wait": 0.0, "type": "Line", "breakable": "Duck", "bonus": "None"}],
        "end_index": 5})");
    const ToolRun r = levelc("describe --plot " + std::string(tmp / "loop.png") + " " + level);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.out.find("plot level 0: released 5, pickups 1, loop passes 3, peak 3 per second, end at 7.50 s"),
        std::string::npos)
        << r.out;
    // Shield pickup and Duck bars.
    const Picture pic = readPng(readFile(tmp / "loop.png"));
    EXPECT_TRUE(pic.colors.count(0x6EB9FFu));
    EXPECT_TRUE(pic.colors.count(0xFAE13Cu));
}

// A plot that cannot be written gives status 1, while a wrong use of the option gives 2.
TEST(LevelcPlotTest, BadPlotRequestsFailClearly) {
    TempFolder tmp;
    const std::string level = shippedLevels().substr(1, shippedLevels().find(' ', 1) - 1);
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"describe --plot " + (tmp / "missing/x.png") + " " + level, 1, "cannot write"},
        {"lint --plot " + std::string(tmp / "x.png") + " " + level, 2, "--plot goes with describe"},
        {"describe " + level + " --plot", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = levelc(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "x.png"));
    // The tool does not create the folder of the plot, and a rejected lint leaves no picture
    // behind.
    EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

} // namespace

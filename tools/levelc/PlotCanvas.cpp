/*
 * Paints rectangles and bitmap text into a packed RGB buffer and hands that buffer to the engine's
 * PNG encoder. text() draws each inked font pixel through fill(), and fill() is blend() at full
 * alpha, so blend() is the one place that clips and changes pixels. The constructor fixes the
 * buffer size; rows run top to bottom with three bytes per pixel.
 */
#include "tools/levelc/PlotCanvas.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// Rows top to bottom, '#' = ink.
const std::map<char, const char*>& glyphs() {
    // Each string is five rows of three cells, so 'L' reads "#.." four times and then "###".
    // Letter keys are capitals only, which is why text() converts before looking up.
    static const std::map<char, const char*> table = {
        {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"},
        {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
        {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"},
        {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"},
        {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', "####.##.##.####"},
        {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"},
        {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"},
        {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"},
        {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'0', ".#.#.##.##.#.#."},
        {'1', ".#.##..#..#.###"}, {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."},
        {'4', "#.##.####..#..#"}, {'5', "####..##...###."}, {'6', ".###..####.####"},
        {'7', "###..#.#..#..#."}, {'8', "####.#####.####"}, {'9', "####.####..###."},
        {'.', ".............#."}, {':', "....#.....#...."}, {'-', "......###......"},
        {'/', "..#..#.#.#..#.."}, {'_', "............###"}, {'(', ".#.#..#..#...#."},
        {')', ".#...#..#..#.#."}, {',', "..........#.#.."}, {'+', "....#.###.#...."},
        {'=', "...###...###..."}, {'%', "#.#..#.#.#..#.#"}, {' ', "..............."},
    };
    return table;
}

} // namespace

// Sizes below 1 become 1. _pixels is sized from _width and _height, so it must stay declared after
// them.
PlotCanvas::PlotCanvas(int width, int height, Rgb background)
    : _width(std::max(1, width)), _height(std::max(1, height)),
      _pixels(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 3) {
    fill(0, 0, _width, _height, background);
}

PlotCanvas::Rgb PlotCanvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        // Outside the picture the answer is black, not an error.
        return {};
    }
    // Widened before multiplying so a large picture cannot overflow int. With width 10, pixel (2,
    // 1) starts at byte (1 * 10 + 2) * 3 = 36.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 3;
    return {_pixels[i], _pixels[i + 1], _pixels[i + 2]};
}

void PlotCanvas::fill(int x, int y, int w, int h, Rgb color) {
    blend(x, y, w, h, color, 255);
}

void PlotCanvas::blend(int x, int y, int w, int h, Rgb color, int alpha) {
    // The clipped box excludes x1 and y1: x = -3 with w = 5 paints columns 0 and 1. A zero or
    // negative size leaves the loops nothing to do.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(_width, x + w), y1 = std::min(_height, y + h);
    const int a = std::clamp(alpha, 0, 255);
    // Adding 127 rounds to nearest. Alpha 0 gives back `under` exactly and 255 gives `over`, which
    // fill() relies on.
    auto mix = [a](uint8_t under, uint8_t over) {
        return static_cast<uint8_t>((under * (255 - a) + over * a + 127) / 255);
    };
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(_width) +
                                   static_cast<std::size_t>(px)) *
                                  3;
            _pixels[i] = mix(_pixels[i], color.r);
            _pixels[i + 1] = mix(_pixels[i + 1], color.g);
            _pixels[i + 2] = mix(_pixels[i + 2], color.b);
        }
    }
}

// Four cells per character, the last a blank gap, so "HP" at scale 2 is 16 wide. Must match the
// advance in text().
int PlotCanvas::textWidth(const std::string& s, int scale) {
    return static_cast<int>(s.size()) * 4 * scale;
}

int PlotCanvas::text(int x, int y, const std::string& s, Rgb color, int scale) {
    const auto& table = glyphs();
    for (char c : s) {
        // toupper is undefined for negative values, hence the unsigned char cast.
        auto it = table.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        const char* rows = it != table.end() ? it->second : "###.#.#.#.#.###"; // unknown: a box
        for (int i = 0; i < 15 && rows[i]; ++i) {
            if (rows[i] == '#') {
                // Cell 7 is column 1, row 2.
                fill(x + (i % 3) * scale, y + (i / 3) * scale, scale, scale, color);
            }
        }
        x += 4 * scale;
    }
    return x;
}

bool PlotCanvas::writePng(const std::string& path, engine::PngEncoder::Deflate mode,
                          std::string& error) const {
    const std::vector<uint8_t> png = engine::PngEncoder::encodeRgb(_width, _height, _pixels, mode);
    // An empty encoder result counts as a failed write.
    if (png.empty() || !engine::FileUtils::getInstance()->writeFileAtomically(path, png.data(), png.size())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

/*
 * Turns a UTF-8 string into an RGBA image of white text whose alpha is the glyph coverage, using
 * stb_truetype for outlines and metrics. render asks openFont for the font, which is loaded once
 * per path and kept, failures included. It then lays out each line into a Line of glyph positions
 * and extents, and draws in a second pass, because the image size and the alignment depend on the
 * widest line. Positions are kept in 26.6 fixed point and cut to whole pixels before drawing.
 */
#include "engine/platform/web/StbTextRasterizer.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct StbTextRasterizer::Font {
    // info keeps pointing into these bytes after stbtt_InitFont, so they must live as long as it
    // does and must not be resized or replaced.
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    // Vertical metrics are in font units; descender is normally negative, so ascender - descender
    // is the full span.
    int ascender = 0;
    int descender = 0;
    int lineGap = 0;
    int unitsPerEm = 0;
};

namespace {

/// The code points of one line of UTF-8; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits: for E2 82 AC it is 0x0F, leaving 2, and the two
        // continuation bytes bring that to 0x82 and then 0x20AC.
        uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(ok ? code : 0xFFFD);
        // After a bad sequence only its lead byte is skipped, so a valid character that starts
        // inside it is still decoded.
        i += ok ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

/// 26.6 fixed point, as FreeType measures.
long toFixed(double pixels) {
    return std::lround(pixels * 64.0);
}

long ceilFixed(long v) {
    // Masking with -64 clears the fraction toward minus infinity for negatives too: -70 becomes
    // -64 here and -128 in floorFixed.
    return (v + 63) & -64;
}

long floorFixed(long v) {
    return v & -64;
}

struct Glyph {
    int index = 0;
    /// Pen position of the glyph's origin, 26.6.
    long x = 0;
};

struct Line {
    std::vector<Glyph> glyphs;
    /// Ink above the line's top and below its bottom (pixels, 0 when inside), as SDL_ttf grows a
    /// one-line text for a glyph taller than the font's ascent or deeper than its descent.
    int above = 0;
    int below = 0;
    /// Leftmost ink and the box's right end (pen or ink, whichever is further), whole pixels.
    int minX = 0;
    int maxX = 0;
};

} // namespace

// Defaulted here, below the definition of Font, so that the code deleting the fonts sees the
// complete type.
StbTextRasterizer::StbTextRasterizer() = default;
StbTextRasterizer::~StbTextRasterizer() = default;

StbTextRasterizer::Font* StbTextRasterizer::openFont(const std::string& fontPath) {
    if (auto it = _fonts.find(fontPath); it != _fonts.end()) {
        return it->second.get();
    }
    auto font = std::make_unique<Font>();
    font->bytes = FileUtils::getInstance()->getDataFromFile(fontPath);
    // The empty check must come first, as the offset lookup reads the data. A negative offset
    // means the bytes are no font; index 0 picks the first face of a collection.
    const bool ok = !font->bytes.empty() && stbtt_GetFontOffsetForIndex(font->bytes.data(), 0) >= 0 &&
                    stbtt_InitFont(&font->info, font->bytes.data(), stbtt_GetFontOffsetForIndex(font->bytes.data(), 0));
    if (!ok) {
        ErrorLog::reportOnce("font could not be opened: " + fontPath);
        // A font that failed stays remembered as null so it is not retried on every text change.
        _fonts[fontPath] = nullptr;
        return nullptr;
    }
    stbtt_GetFontVMetrics(&font->info, &font->ascender, &font->descender, &font->lineGap);
    // unitsPerEm is a big-endian 16-bit value at byte 18 of the head table: 08 00 gives 2048. Zero
    // is refused below because render divides by it.
    const uint8_t* head = font->bytes.data() + font->info.head;
    font->unitsPerEm = head[18] << 8 | head[19];
    if (font->unitsPerEm <= 0) {
        ErrorLog::reportOnce("font could not be opened: " + fontPath);
        _fonts[fontPath] = nullptr;
        return nullptr;
    }
    // Taken before the move; the Font itself stays where it is, so the pointer holds while its
    // entry does.
    Font* raw = font.get();
    _fonts[fontPath] = std::move(font);
    return raw;
}

bool StbTextRasterizer::render(const std::string& fontPath, int pixelSize, const std::string& text,
                               Alignment alignment, Image& out) {
    out = Image{};
    Font* font = openFont(fontPath);
    if (!font) {
        return false;
    }
    // Tested after the font is opened: empty text succeeds with an empty image, but still fails
    // when the font is missing.
    if (text.empty()) {
        return true;
    }
    if (pixelSize <= 0 || pixelSize > 4096) {
        ErrorLog::reportOnce("text size " + std::to_string(pixelSize) + " refused for " + fontPath);
        return false;
    }
    // The em square is pixelSize pixels; vertical metrics are rounded up to whole pixels.
    const double scale = static_cast<double>(pixelSize) / font->unitsPerEm;
    const int ascent = static_cast<int>(ceilFixed(toFixed(font->ascender * scale)) / 64);
    const int descent = static_cast<int>(ceilFixed(toFixed(font->descender * scale)) / 64);
    // Rounded once from the whole span, not as a sum of rounded parts. With 2048 units per em,
    // ascender 1900, descender -500 and size 20, ascent is 19 and height is 24 (23.44 rounded up).
    const int height = static_cast<int>(ceilFixed(toFixed((font->ascender - font->descender) * scale)) / 64);
    const int lineSkip =
        static_cast<int>(ceilFixed(toFixed((font->ascender - font->descender + font->lineGap) * scale)) / 64);
    (void)descent;

    std::vector<Line> lines;
    std::size_t start = 0;
    while (true) {
        // A newline at the end yields one more, empty line, which still adds its line skip to the
        // height.
        const std::size_t end = text.find('\n', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Line line;
        long pen = 0;
        int previous = 0;
        // A flag of its own, since glyph index 0 is a real glyph and previous == 0 could not mark
        // the start.
        bool first = true;
        // Both extents start at the pen's origin, so a first glyph that begins further right keeps
        // its gap.
        long minX = 0;
        long maxX = 0;
        for (const uint32_t code : decodeUtf8(part)) {
            if (code == '\r') {
                continue;
            }
            const int index = stbtt_FindGlyphIndex(&font->info, static_cast<int>(code));
            if (!first) {
                pen += toFixed(stbtt_GetGlyphKernAdvance(&font->info, previous, index) * scale);
            }
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&font->info, index, &advance, &bearing);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // The glyph is placed on a whole pixel while pen keeps its fraction: 640 with a kern
            // of -19 is 621, drawn at 576 (pixel 9), and the next advance is added to 621.
            const long origin = floorFixed(pen);
            if (stbtt_GetGlyphBox(&font->info, index, &x0, &y0, &x1, &y1)) {
                const long left = origin + floorFixed(toFixed(x0 * scale));
                const long right = origin + ceilFixed(toFixed(x1 * scale));
                minX = std::min(minX, left);
                maxX = std::max(maxX, right);
            }
            int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
            stbtt_GetGlyphBitmapBox(&font->info, index, static_cast<float>(scale), static_cast<float>(scale), &bx0, &by0,
                                    &bx1, &by1);
            if (bx1 > bx0 && by1 > by0) {
                // Bitmap boxes count y downward from the baseline: with ascent 19 and height 24,
                // by0 = -22 gives 3 rows above and by1 = 6 gives 1 below.
                line.above = std::max(line.above, -(ascent + by0));
                line.below = std::max(line.below, ascent + by1 - height);
            }
            line.glyphs.push_back(Glyph{index, origin});
            // Hinted advances are whole pixels.
            pen += toFixed(std::round(advance * scale));
            previous = index;
            first = false;
        }
        // The pen counts as well as the ink, so trailing spaces widen the line.
        maxX = std::max(maxX, ceilFixed(pen));
        line.minX = static_cast<int>(minX / 64);
        line.maxX = static_cast<int>(maxX / 64);
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }

    int width = 0;
    for (const Line& line : lines) {
        width = std::max(width, line.maxX - line.minX);
    }
    // One line grows around ink beyond the font's box; lines of a longer text keep the line skip.
    const int above = lines.size() == 1 ? lines[0].above : 0;
    const int below = lines.size() == 1 ? lines[0].below : 0;
    const int totalHeight = height + above + below + lineSkip * static_cast<int>(lines.size() - 1);
    if (width <= 0 || totalHeight <= 0) {
        // Only spaces or nothing visible: one transparent pixel wide, as SDL_ttf gives.
        width = std::max(width, 1);
    }
    std::vector<uint8_t> coverage(static_cast<std::size_t>(width) * totalHeight, 0);
    std::vector<uint8_t> glyphPixels;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const int lineWidth = line.maxX - line.minX;
        // Moves the line's leftmost extent to column 0 before aligning. In a width of 100, a line
        // from -2 to 41 is 43 wide and gets a shift of 2 + 28 when centred, 2 + 57 at the right.
        int shift = -line.minX;
        if (alignment == Alignment::Center) {
            shift += (width - lineWidth) / 2;
        } else if (alignment == Alignment::Right) {
            shift += width - lineWidth;
        }
        const int baseline = static_cast<int>(n) * lineSkip + ascent + above;
        for (const Glyph& glyph : line.glyphs) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBox(&font->info, glyph.index, static_cast<float>(scale), static_cast<float>(scale), &x0,
                                    &y0, &x1, &y1);
            const int w = x1 - x0, h = y1 - y0;
            if (w <= 0 || h <= 0) {
                continue;
            }
            glyphPixels.assign(static_cast<std::size_t>(w) * h, 0);
            stbtt_MakeGlyphBitmap(&font->info, glyphPixels.data(), w, h, w, static_cast<float>(scale),
                                  static_cast<float>(scale), glyph.index);
            const int left = static_cast<int>(glyph.x / 64) + x0 + shift;
            const int top = baseline + y0;
            for (int y = 0; y < h; ++y) {
                const int ty = top + y;
                // In a text of several lines, above and below are 0, so ink over the first line's
                // top or under the last line's bottom is cut off here.
                if (ty < 0 || ty >= totalHeight) {
                    continue;
                }
                for (int x = 0; x < w; ++x) {
                    const int tx = left + x;
                    if (tx < 0 || tx >= width) {
                        continue;
                    }
                    uint8_t& dst = coverage[static_cast<std::size_t>(ty) * width + tx];
                    // Overlapping glyphs add their ink, capped.
                    dst = static_cast<uint8_t>(std::min(255, dst + glyphPixels[static_cast<std::size_t>(y) * w + x]));
                }
            }
        }
    }
    out.width = width;
    out.height = totalHeight;
    // Colour stays 255 even where alpha is 0; it is not multiplied by the coverage.
    out.rgba.assign(coverage.size() * 4, 255);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        out.rgba[i * 4 + 3] = coverage[i];
    }
    return true;
}

} // namespace engine

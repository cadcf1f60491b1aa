#include "engine/render/StbTextRasterizer.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

namespace {

// FreeType's fixed-point arithmetic, to the bit: 16.16 scales, 26.6 pixel positions.

int64_t mulFix(int64_t a, int64_t b) {
    const int64_t ab = a * b;
    return (ab + 0x8000 - (ab < 0 ? 1 : 0)) >> 16;
}

int64_t divFix(int64_t a, int64_t b) {
    const bool negative = (a < 0) != (b < 0);
    const uint64_t ua = static_cast<uint64_t>(a < 0 ? -a : a);
    const uint64_t ub = static_cast<uint64_t>(b < 0 ? -b : b);
    const auto q = static_cast<int64_t>(ub > 0 ? ((ua << 16) + (ub >> 1)) / ub : 0x7FFFFFFF);
    return negative ? -q : q;
}

int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
    const bool negative = (a < 0) != (b < 0);
    const int64_t ua = a < 0 ? -a : a;
    const int64_t ub = b < 0 ? -b : b;
    const int64_t q = c > 0 ? (ua * ub + (c >> 1)) / c : 0x7FFFFFFF;
    return negative ? -q : q;
}

} // namespace

/// A glyph as FreeType loads it for the auto-hinter: the outline in font units, composite glyphs
/// put together with their components' transforms in 16.16, moved so that the left side bearing
/// is the one of the horizontal metrics; its extent over every point, control points included.
struct Glyph {
    std::vector<stbtt_vertex> outline;
    bool inked = false;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int advance = 0;
};

struct StbTextRasterizer::Font {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    int unitsPerEm = 0;
    /// FreeType's face metrics: ascender, descender and line height in font units.
    int ascender = 0;
    int descender = 0;
    int height = 0;
    /// The top of the round small letters (the 'o'), to which the hinter fits its vertical scale.
    int xHeightOvershoot = 0;
    std::map<int, Glyph> glyphs;

    Glyph& glyph(int index) {
        auto it = glyphs.find(index);
        if (it != glyphs.end()) {
            return it->second;
        }
        Glyph g;
        int lsb = 0;
        stbtt_GetGlyphHMetrics(&info, index, &g.advance, &lsb);
        g.outline = outline(index, 0);
        int headerMin = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!g.outline.empty() && stbtt_GetGlyphBox(&info, index, &headerMin, &y0, &x1, &y1)) {
            g.inked = true;
            g.xMin = g.yMin = std::numeric_limits<int>::max();
            g.xMax = g.yMax = std::numeric_limits<int>::min();
            auto take = [&g](int x, int y) {
                g.xMin = std::min(g.xMin, x);
                g.xMax = std::max(g.xMax, x);
                g.yMin = std::min(g.yMin, y);
                g.yMax = std::max(g.yMax, y);
            };
            // FreeType puts the glyph's origin where the side bearing says, the outline's
            // header box notwithstanding.
            const auto shift = static_cast<stbtt_vertex_type>(lsb - headerMin);
            for (stbtt_vertex& v : g.outline) {
                v.x = static_cast<stbtt_vertex_type>(v.x + shift);
                take(v.x, v.y);
                if (v.type == STBTT_vcurve || v.type == STBTT_vcubic) {
                    v.cx = static_cast<stbtt_vertex_type>(v.cx + shift);
                    take(v.cx, v.cy);
                }
                if (v.type == STBTT_vcubic) {
                    v.cx1 = static_cast<stbtt_vertex_type>(v.cx1 + shift);
                    take(v.cx1, v.cy1);
                }
            }
        }
        return glyphs.emplace(index, std::move(g)).first->second;
    }

private:
    /// stb_truetype's own outline for simple glyphs; composite ones are put together here, as
    /// stb_truetype scales a scaled component's points twice (and its offset once).
    std::vector<stbtt_vertex> outline(int index, int depth) {
        const int offset = info.cff.size == 0 ? stbtt__GetGlyfOffset(&info, index) : -1;
        uint8_t* data = bytes.data();
        if (offset < 0 || depth > 8 || static_cast<std::size_t>(offset) + 10 > bytes.size() ||
            ttSHORT(data + offset) >= 0) {
            return stbOutline(index);
        }
        std::vector<stbtt_vertex> out;
        std::size_t p = static_cast<std::size_t>(offset) + 10;
        while (true) {
            if (p + 4 > bytes.size()) {
                return stbOutline(index);
            }
            const int flags = ttUSHORT(data + p);
            const int component = ttUSHORT(data + p + 2);
            p += 4;
            // Components placed by matching points: stb_truetype's reading.
            const bool words = (flags & 0x1) != 0;
            const std::size_t rest = (words ? 4 : 2) + ((flags & 0x8)    ? 2
                                                        : (flags & 0x40) ? 4
                                                        : (flags & 0x80) ? 8
                                                                         : 0);
            if (!(flags & 0x2) || p + rest > bytes.size()) {
                return stbOutline(index);
            }
            int64_t dx = words ? ttSHORT(data + p) : static_cast<int8_t>(data[p]);
            int64_t dy = words ? ttSHORT(data + p + 2) : static_cast<int8_t>(data[p + 1]);
            p += words ? 4 : 2;
            // The transform in 16.16, read from 2.14 as FreeType reads it.
            int64_t xx = 65536, xy = 0, yx = 0, yy = 65536;
            if (flags & 0x8) {
                xx = yy = int64_t{ttSHORT(data + p)} * 4;
            } else if (flags & 0x40) {
                xx = int64_t{ttSHORT(data + p)} * 4;
                yy = int64_t{ttSHORT(data + p + 2)} * 4;
            } else if (flags & 0x80) {
                xx = int64_t{ttSHORT(data + p)} * 4;
                yx = int64_t{ttSHORT(data + p + 2)} * 4;
                xy = int64_t{ttSHORT(data + p + 4)} * 4;
                yy = int64_t{ttSHORT(data + p + 6)} * 4;
            }
            p += rest - (words ? 4 : 2);
            const bool transformed = xx != 65536 || yy != 65536 || xy != 0 || yx != 0;
            // Offsets are not transformed unless the component asks for it.
            if (transformed && (flags & 0x800) && !(flags & 0x1000)) {
                dx = mulFix(dx, std::lround(std::hypot(static_cast<double>(xx), static_cast<double>(xy))));
                dy = mulFix(dy, std::lround(std::hypot(static_cast<double>(yy), static_cast<double>(yx))));
            }
            auto place = [&](stbtt_vertex_type& x, stbtt_vertex_type& y) {
                int64_t nx = x, ny = y;
                if (transformed) {
                    nx = mulFix(x, xx) + mulFix(y, xy);
                    ny = mulFix(x, yx) + mulFix(y, yy);
                }
                x = static_cast<stbtt_vertex_type>(nx + dx);
                y = static_cast<stbtt_vertex_type>(ny + dy);
            };
            for (stbtt_vertex v : outline(component, depth + 1)) {
                place(v.x, v.y);
                if (v.type == STBTT_vcurve || v.type == STBTT_vcubic) {
                    place(v.cx, v.cy);
                }
                if (v.type == STBTT_vcubic) {
                    place(v.cx1, v.cy1);
                }
                out.push_back(v);
            }
            if (!(flags & 0x20)) {
                return out;
            }
        }
    }

    std::vector<stbtt_vertex> stbOutline(int index) {
        stbtt_vertex* vertices = nullptr;
        const int count = stbtt_GetGlyphShape(&info, index, &vertices);
        std::vector<stbtt_vertex> out(vertices, vertices + std::max(count, 0));
        stbtt_FreeShape(&info, vertices);
        return out;
    }
};

namespace {

/// The code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(ok ? code : 0xFFFD);
        i += ok ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

/// Whole pixels below or at a 26.6 value, and at or above it.
int floorPixels(int64_t v) {
    return static_cast<int>((v & -64) / 64);
}

int ceilPixels(int64_t v) {
    return floorPixels(v + 63);
}

/// One size of a font: FreeType's scales for a character size of `pixelSize` at 72 dpi, the
/// HarfBuzz font's multiplier over them, and SDL_ttf's line metrics.
struct Scale {
    int64_t x = 0, y = 0;
    /// The hinter's vertical scale: the x-height on a whole pixel.
    int64_t hintedY = 0;
    int64_t shaperMultiplier = 0;
    int ascent = 0;
    int height = 0;
    int lineSkip = 0;
};

/// A glyph placed on a line: its pen position in 26.6.
struct Placed {
    int index = 0;
    int64_t x = 0;
};

/// A line laid out as SDL_ttf sizes it: the pixel box of every glyph image (each one pixel wider
/// than its ink for the subpixel placement) and of the pen's end, from the line's top at the
/// pen's start; the top starts at 0 and the bottom at the font's height.
struct Line {
    std::vector<Placed> glyphs;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int width() const { return maxX - minX; }
    int height() const { return maxY - minY; }
};

/// The glyph image's box in pixels from the pen's whole pixel: left, width, top above the
/// baseline and rows. Across, as FreeType presets it for an outline scaled point by point (light
/// hinting leaves that direction alone). Up and down, the auto-hinter aligns the glyph's top and
/// bottom edges to whole pixels at its own scale: rounded here, which is what it does to the edges
/// it finds on the font's blue zones (baseline, x-height, cap height, descender), though not
/// always to an accent it hints as a stem of its own.
struct PixelBox {
    int left = 0, width = 0, top = 0, rows = 0;
};

PixelBox pixelBox(const Glyph& e, const Scale& scale) {
    PixelBox box;
    if (!e.inked) {
        return box;
    }
    const int64_t x0 = mulFix(e.xMin, scale.x), x1 = mulFix(e.xMax, scale.x);
    const int64_t y0 = mulFix(e.yMin, scale.hintedY), y1 = mulFix(e.yMax, scale.hintedY);
    box.left = floorPixels(x0);
    box.width = ceilPixels(x1) - box.left;
    box.top = floorPixels(y1 + 32);
    box.rows = box.top - floorPixels(y0 + 32);
    return box;
}

} // namespace

StbTextRasterizer::StbTextRasterizer() = default;
StbTextRasterizer::~StbTextRasterizer() = default;

StbTextRasterizer::Font* StbTextRasterizer::openFont(const std::string& fontPath) {
    if (auto it = _fonts.find(fontPath); it != _fonts.end()) {
        return it->second.get();
    }
    auto font = std::make_unique<Font>();
    font->bytes = FileUtils::getInstance()->getDataFromFile(fontPath);
    const bool ok =
        !font->bytes.empty() && stbtt_GetFontOffsetForIndex(font->bytes.data(), 0) >= 0 &&
        stbtt_InitFont(&font->info, font->bytes.data(), stbtt_GetFontOffsetForIndex(font->bytes.data(), 0));
    if (ok) {
        const uint8_t* head = font->bytes.data() + font->info.head;
        font->unitsPerEm = head[18] << 8 | head[19];
    }
    if (!ok || font->unitsPerEm <= 0) {
        ErrorLog::reportOnce("font could not be opened: " + fontPath);
        // A font that failed stays remembered as null so it is not retried on every text change.
        _fonts[fontPath] = nullptr;
        return nullptr;
    }
    // FreeType's choice of vertical metrics: the typographic ones where the font asks for them
    // (USE_TYPO_METRICS), else the horizontal header's, else the typographic or Windows ones.
    int ascender = 0, descender = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font->info, &ascender, &descender, &lineGap);
    const uint32_t os2 =
        stbtt__find_table(font->bytes.data(), static_cast<uint32_t>(font->info.fontstart), "OS/2");
    uint8_t* os2Table = os2 ? font->bytes.data() + os2 : nullptr;
    const bool useTypo = os2Table && os2 + 64 <= font->bytes.size() && (ttUSHORT(os2Table + 62) & 128);
    int typoAscender = 0, typoDescender = 0, typoGap = 0;
    const bool hasTypo = stbtt_GetFontVMetricsOS2(&font->info, &typoAscender, &typoDescender, &typoGap) != 0;
    if (useTypo && hasTypo) {
        ascender = typoAscender;
        descender = typoDescender;
        lineGap = typoGap;
    } else if (ascender == 0 && descender == 0 && os2Table && os2 + 78 <= font->bytes.size()) {
        if (hasTypo && (typoAscender != 0 || typoDescender != 0)) {
            ascender = typoAscender;
            descender = typoDescender;
            lineGap = typoGap;
        } else {
            ascender = ttUSHORT(os2Table + 74);
            descender = -ttUSHORT(os2Table + 76);
            lineGap = 0;
        }
    }
    font->ascender = ascender;
    font->descender = descender;
    font->height = ascender - descender + lineGap;
    font->xHeightOvershoot = font->glyph(stbtt_FindGlyphIndex(&font->info, 'o')).yMax;
    Font* raw = font.get();
    _fonts[fontPath] = std::move(font);
    return raw;
}

namespace {

Scale scaleFor(const StbTextRasterizer::Font& font, int pixelSize) {
    Scale s;
    // The size request is whole pixels per em, so both scales are the same.
    s.x = s.y = divFix(static_cast<int64_t>(pixelSize) << 6, font.unitsPerEm);
    // The auto-hinter stretches the vertical scale so that the x-height's overshoot rounds (up
    // from 40/64 of a pixel) to a whole pixel, unless that moves the em by two pixels or more.
    s.hintedY = s.y;
    const int64_t scaled = mulFix(font.xHeightOvershoot, s.y);
    const int64_t fitted = (scaled + 40) & ~int64_t{63};
    if (scaled > 0 && fitted != scaled) {
        const int64_t stretched = mulDiv(s.y, fitted, scaled);
        const int64_t moved = mulFix(font.unitsPerEm, stretched - s.y);
        if (((moved < 0 ? -moved : moved) & ~int64_t{127}) == 0) {
            s.hintedY = stretched;
        }
    }
    const int64_t shaperScale = (s.x * font.unitsPerEm + (1 << 15)) >> 16;
    s.shaperMultiplier = (shaperScale << 16) / font.unitsPerEm;
    s.ascent = ceilPixels(mulFix(font.ascender, s.y));
    s.height = ceilPixels(mulFix(font.ascender - font.descender, s.y));
    s.lineSkip = ceilPixels(mulFix(font.height, s.y));
    return s;
}

/// A glyph's advance in 26.6 as the shaper has it from FreeType: the unhinted advance scaled in
/// 16.16 (light hinting keeps advances linear), rounded to 1/64.
int64_t advanceOf(int designAdvance, const Scale& scale) {
    const int64_t linear = mulDiv(designAdvance, scale.x, 64);
    return static_cast<int64_t>(static_cast<int>(static_cast<float>(linear) + (1 << 9)) >> 10);
}

/// A kerning value of the font's pair positioning in 26.6, scaled as the shaper scales font units.
int64_t kerningOf(int designValue, const Scale& scale) {
    return (designValue * scale.shaperMultiplier + 32768) >> 16;
}

} // namespace

// Laid out as SDL_ttf lays out a line with HarfBuzz: code points mapped through the font's cmap
// (a missing one, '\n' too, is glyph 0), advances from the horizontal metrics, pair kerning from
// the font's positioning table (or its kern table) added to the first glyph's advance. No
// substitution: under the default script, which SDL_ttf shapes with, the bundled font's only
// substitutions compose combining marks, and the texts are precomposed.
static Line layOut(StbTextRasterizer::Font& font, const Scale& scale, const std::vector<uint32_t>& codes) {
    Line line;
    line.maxY = scale.height;
    std::vector<int> indices;
    indices.reserve(codes.size());
    for (const uint32_t code : codes) {
        indices.push_back(stbtt_FindGlyphIndex(&font.info, static_cast<int>(code)));
    }
    int64_t x = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int index = indices[i];
        const Glyph& glyph = font.glyph(index);
        line.glyphs.push_back(Placed{index, x});
        const PixelBox box = pixelBox(glyph, scale);
        const int left = floorPixels(x) + box.left;
        line.minX = std::min(line.minX, left);
        // Subpixel placement draws each glyph into an image a pixel wider than its ink.
        line.maxX = std::max(line.maxX, left + box.width + 1);
        const int top = scale.ascent - box.top;
        line.minY = std::min(line.minY, top);
        line.maxY = std::max(line.maxY, top + box.rows);
        x += advanceOf(glyph.advance, scale);
        if (i + 1 < indices.size()) {
            x += kerningOf(stbtt_GetGlyphKernAdvance(&font.info, index, indices[i + 1]), scale);
        }
    }
    // The pen's end counts, so a text of spaces is as wide as they are.
    line.maxX = std::max(line.maxX, floorPixels(x));
    return line;
}

namespace {
/// A text's lines laid out and the box they fill, as render() draws them.
struct LaidOut {
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

LaidOut layOutText(StbTextRasterizer::Font& font, const Scale& scale, const std::string& text) {
    LaidOut out;
    const std::vector<uint32_t> codes = decodeUtf8(text);
    // SDL_ttf's wrapped text with no wrap length: the whole text measured as one line gives the
    // first row's height (and the width when it is one line); the lines are the text between
    // '\n's, a final '\n' ending the last line rather than starting another.
    const Line whole = layOut(font, scale, codes);
    std::vector<uint32_t> part;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == '\n') {
            out.lines.push_back(layOut(font, scale, part));
            part.clear();
        } else {
            part.push_back(codes[i]);
        }
    }
    if (codes.back() != '\n') {
        out.lines.push_back(layOut(font, scale, part));
    }
    out.width = whole.width();
    if (out.lines.size() > 1) {
        out.width = 0;
        for (const Line& line : out.lines) {
            out.width = std::max(out.width, line.width());
        }
    }
    const int rowHeight = std::max(whole.height(), scale.lineSkip);
    out.height = rowHeight + scale.lineSkip * static_cast<int>(out.lines.size() - 1);
    return out;
}
} // namespace

bool StbTextRasterizer::fontFor(const std::string& fontPath, int pixelSize, const std::string& text, Font*& font) {
    font = nullptr;
    Font* opened = openFont(fontPath);
    if (!opened) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    if (pixelSize <= 0 || pixelSize > 4096) {
        ErrorLog::reportOnce("text size " + std::to_string(pixelSize) + " refused for " + fontPath);
        return false;
    }
    font = opened;
    return true;
}

bool StbTextRasterizer::measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width,
                                int& height) {
    width = height = 0;
    Font* font = nullptr;
    if (!fontFor(fontPath, pixelSize, text, font)) {
        return false;
    }
    if (!font) {
        return true;
    }
    const LaidOut laid = layOutText(*font, scaleFor(*font, pixelSize), text);
    if (laid.width > 0 && laid.height > 0) {
        width = laid.width;
        height = laid.height;
    }
    return true;
}

bool StbTextRasterizer::render(const std::string& fontPath, int pixelSize, const std::string& text,
                               Alignment alignment, Image& out) {
    out = Image{};
    Font* font = nullptr;
    if (!fontFor(fontPath, pixelSize, text, font)) {
        return false;
    }
    if (!font) {
        return true;
    }
    const Scale scale = scaleFor(*font, pixelSize);
    const LaidOut laid = layOutText(*font, scale, text);
    const std::vector<Line>& lines = laid.lines;
    const int width = laid.width;
    const int height = laid.height;
    if (width <= 0 || height <= 0) {
        return true;
    }

    const float pixelScale = static_cast<float>(scale.x) / 65536.0f / 64.0f;
    std::vector<uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
    std::vector<uint8_t> glyphPixels;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        int xStart = -line.minX;
        if (alignment == Alignment::Center) {
            xStart += width / 2 - line.width() / 2;
        } else if (alignment == Alignment::Right) {
            xStart += width - line.width();
        }
        const int baseline = static_cast<int>(n) * scale.lineSkip - line.minY + scale.ascent;
        for (const Placed& glyph : line.glyphs) {
            const float shift = static_cast<float>(glyph.x & 63) / 64.0f;
            Glyph& shape = font->glyph(glyph.index);
            if (!shape.inked) {
                continue;
            }
            // The pixels the outline touches, as stb_truetype boxes a glyph (y down).
            const int x0 = static_cast<int>(std::floor(shape.xMin * pixelScale + shift));
            const int y0 = static_cast<int>(std::floor(-shape.yMax * pixelScale));
            const int x1 = static_cast<int>(std::ceil(shape.xMax * pixelScale + shift));
            const int y1 = static_cast<int>(std::ceil(-shape.yMin * pixelScale));
            const int w = x1 - x0, h = y1 - y0;
            if (w <= 0 || h <= 0) {
                continue;
            }
            glyphPixels.assign(static_cast<std::size_t>(w) * h, 0);
            stbtt__bitmap target{w, h, w, glyphPixels.data()};
            stbtt_Rasterize(&target, 0.35f, shape.outline.data(), static_cast<int>(shape.outline.size()),
                            pixelScale, pixelScale, shift, 0.0f, x0, y0, 1, nullptr);
            const int left = xStart + floorPixels(glyph.x) + x0;
            const int top = baseline + y0;
            for (int y = 0; y < h; ++y) {
                const int ty = top + y;
                if (ty < 0 || ty >= height) {
                    continue;
                }
                for (int x = 0; x < w; ++x) {
                    const int tx = left + x;
                    if (tx < 0 || tx >= width) {
                        continue;
                    }
                    uint8_t& dst = coverage[static_cast<std::size_t>(ty) * width + tx];
                    // Overlapping glyphs add their ink, capped.
                    dst = static_cast<uint8_t>(
                        std::min(255, dst + glyphPixels[static_cast<std::size_t>(y) * w + x]));
                }
            }
        }
    }
    out.width = width;
    out.height = height;
    out.rgba.assign(coverage.size() * 4, 255);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        out.rgba[i * 4 + 3] = coverage[i];
    }
    return true;
}

} // namespace engine

#pragma once

#include "engine/render/TextRasterizer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// TrueType text with stb_truetype, sized as the desktop's SDL_ttf (shaping with HarfBuzz, light
/// hinting, subpixel placement) sizes it over FreeType, so a text has the same size in pixels (and
/// wraps at the same words) in the browser as on the desktop: the font's em is the pixel size,
/// FreeType's fixed-point scales, HarfBuzz's 1/64 advances and pair kerning, glyph boxes as
/// FreeType presets them (up and down as its auto-hinter aligns them), lines broken only at '\n'
/// and aligned in the widest line's box. Fonts are read once per file and kept.
class StbTextRasterizer : public TextRasterizer {
public:
    StbTextRasterizer();
    ~StbTextRasterizer() override;
    StbTextRasterizer(const StbTextRasterizer&) = delete;
    StbTextRasterizer& operator=(const StbTextRasterizer&) = delete;

    bool render(const std::string& fontPath, int pixelSize, const std::string& text, Alignment alignment,
                Image& out) override;
    /// render()'s size without drawing a pixel: wrapped text is measured word by word, and a page's
    /// long notice in one frame would otherwise draw every word it measures.
    bool measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width,
                 int& height) override;

    /// A font read once: its bytes, the glyph extents seen so far (defined in the source).
    struct Font;

private:
    /// nullptr (reported once) when the file cannot be read or is no TrueType font.
    Font* openFont(const std::string& fontPath);
    /// The font to lay a text out in: false (reported once) for a font that cannot be opened or a
    /// size refused; true with `font` null for an empty text, which draws nothing.
    bool fontFor(const std::string& fontPath, int pixelSize, const std::string& text, Font*& font);

    std::map<std::string, std::unique_ptr<Font>> _fonts;
};

} // namespace engine

#pragma once

#include "engine/base/Color4B.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Turns a line of UTF-8 text in a TrueType font into pixels. A platform backend supplies the real
/// one (SDL_ttf on a desktop, stb_truetype in a browser) and the entry point installs it.
class TextRasterizer {
public:
    struct Image {
        int width = 0;
        int height = 0;
        /// RGBA rows from the top, straight alpha.
        std::vector<uint8_t> rgba;
    };

    /// How the lines of a text of several lines line up.
    enum class Alignment { Left, Center, Right };

    virtual ~TextRasterizer() = default;
    /// White glyphs on transparent pixels, `pixelSize` pixels high per line. `fontPath` is a full
    /// path. False (reported once with the font's name) when the font cannot be opened or the text
    /// cannot be drawn; an empty text yields an empty image and true.
    virtual bool render(const std::string& fontPath, int pixelSize, const std::string& text,
                        Alignment alignment, Image& out) = 0;
    /// The size in pixels of what render() would draw (0 x 0 for an empty image), with its
    /// answer. The default renders and measures the image; a rasterizer may know it cheaper.
    virtual bool measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width,
                         int& height) {
        Image image;
        const bool ok = render(fontPath, pixelSize, text, Alignment::Left, image);
        width = image.width;
        height = image.height;
        return ok;
    }

    /// The installed rasterizer; until one is installed, a null one that draws no text (an empty
    /// text still yields an empty image and true) and says so once.
    static TextRasterizer* getInstance();
    /// nullptr restores the null rasterizer. Not owned.
    static void setInstance(TextRasterizer* rasterizer);
};

} // namespace engine

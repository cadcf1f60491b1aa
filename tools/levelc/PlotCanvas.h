#pragma once

#include "engine/base/PngEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

/// An RGB picture to draw the level plots on: rectangles (opaque or blended), lines and text in a
/// built-in 3 x 5 pixel font (capitals, digits and a little punctuation; lower case prints as
/// capitals). Drawing outside the picture is clipped.
class PlotCanvas {
public:
    struct Rgb {
        uint8_t r = 0, g = 0, b = 0;
    };

    PlotCanvas(int width, int height, Rgb background);

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<uint8_t>& pixels() const { return _pixels; }
    Rgb at(int x, int y) const;

    void fill(int x, int y, int w, int h, Rgb color);
    /// `alpha` 0 (nothing) to 255 (opaque).
    void blend(int x, int y, int w, int h, Rgb color, int alpha);
    void hline(int x0, int x1, int y, Rgb color) { fill(x0, y, x1 - x0 + 1, 1, color); }
    void vline(int x, int y0, int y1, Rgb color) { fill(x, y0, 1, y1 - y0 + 1, color); }
    /// Text with its top-left corner at (x, y), each font pixel `scale` pixels square. Returns the
    /// x after the last character.
    int text(int x, int y, const std::string& s, Rgb color, int scale = 2);
    static int textWidth(const std::string& s, int scale = 2);

    /// Writes the picture as a PNG at `path`, atomically, by the engine's encoder. False with
    /// "cannot write PATH" in `error`.
    bool writePng(const std::string& path, engine::PngEncoder::Deflate mode, std::string& error) const;

private:
    int _width;
    int _height;
    std::vector<uint8_t> _pixels;
};

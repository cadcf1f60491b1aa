#pragma once

#include "engine/base/Size.h"

#include <string>
#include <vector>

namespace engine::ui {

/// Font lookup and text measuring shared by the text widgets.
class TextMeasure {
public:
    static constexpr const char* defaultFontFile = "fonts/Roboto/Roboto-Regular.ttf";

    /// A .ttf asset name stays as it is; a system-font name ("roboto", any case) maps to the
    /// bundled font; an unknown name falls back to the bundled font (reported once).
    static std::string fontFileFor(const std::string& nameOrFile);
    /// Size in points of one line of `text` in the font (asset name or path) at `fontSize`
    /// points; width 0 and the font size as height when the font cannot draw it.
    static Size measure(const std::string& fontFile, float fontSize, const std::string& text);
    /// Breaks `text` into lines no wider than `width` points: at spaces where possible, inside a
    /// word that is wider than a whole line. '\n' always breaks. A width of 0 or less only breaks
    /// at '\n'.
    static std::vector<std::string> wrap(const std::string& fontFile, float fontSize, const std::string& text,
                                         float width);
    /// Byte length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
    static int utf8Length(unsigned char lead);
};

} // namespace engine::ui

#pragma once

#include "engine/base/Color3B.h"

#include <string>
#include <vector>

namespace engine::ui {

/// How a piece of rich text looks.
struct RichTextStyle {
    std::string face;
    float size = 24.0f;
    Color3B color = Color3B::white();
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

/// A piece of text in one style, or a line break.
struct RichTextElement {
    RichTextStyle style;
    std::string text;
    bool lineBreak = false;
};

/// Reads the rich-text dialect: an XML fragment (no root element needed) of
/// <font face="..." size="N" color="#RRGGBB">, <b>, <i>, <u>, <br/> and text, nested freely;
/// attributes that are absent or unreadable keep the enclosing style; other elements show their
/// content. '\n' in text breaks the line too.
class RichTextParser {
public:
    /// False when the fragment is not well-formed XML; `out` then holds its text content without
    /// the markup, in the default style, so the text still shows.
    static bool parse(const std::string& xml, const RichTextStyle& defaults,
                      std::vector<RichTextElement>& out);
    /// "#RRGGBB" (or "RRGGBB"); false for anything else.
    static bool parseColor(const std::string& text, Color3B& color);
    /// The text of a fragment with anything between '<' and '>' removed and the five XML
    /// entities decoded.
    static std::string stripMarkup(const std::string& xml);
};

} // namespace engine::ui

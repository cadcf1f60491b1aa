#pragma once

#include <string>

namespace engine::ui {

/// Turns an HTML page into the rich-text dialect for showing its text: b/strong, i/em and u
/// keep their style, headings are bold, paragraphs, list items, line breaks and other blocks
/// break lines (a heading after text with an empty line above it), scripts, styles and the head
/// are dropped, every other tag is removed.
/// Entities are decoded (&nbsp; is a space); the result is always well-formed.
class HtmlText {
public:
    static std::string toRichText(const std::string& html);
};

} // namespace engine::ui

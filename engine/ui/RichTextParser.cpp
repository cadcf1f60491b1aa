/*
 * Converts an XML fragment into a flat list of styled text pieces and line breaks. parse wraps the
 * input in a root element, has pugixml read it and lets walk descend the tree with a copy of the
 * style per element, so leaving an element needs no undoing. When loading or walking fails,
 * stripMarkup supplies plain text instead. Both routes pass their text through addText, which
 * splits it at newlines.
 */
#include "engine/ui/RichTextParser.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

namespace engine::ui {

namespace {
// Empty pieces are not stored, but each newline is: "a", two newlines and "b" give text, break,
// break, text.
void addText(const std::string& text, const RichTextStyle& style, std::vector<RichTextElement>& out) {
    std::size_t start = 0;
    // After a final newline start equals the size; substr accepts that and returns an empty piece,
    // and the loop ends at the missing newline.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string piece =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            out.push_back(RichTextElement{style, piece, false});
        }
        if (end == std::string::npos) {
            break;
        }
        out.push_back(RichTextElement{style, {}, true});
        start = end + 1;
    }
}

// Our markup nests a few tags deep; deeper nesting is refused rather than walked down the stack.
constexpr int maxNesting = 64;

// The root is depth 0, so 64 nested elements pass and the 65th is refused. A refusal ends the
// whole walk but leaves in `out` what was added before it.
bool walk(const pugi::xml_node& node, const RichTextStyle& style, std::vector<RichTextElement>& out,
          int depth) {
    if (depth > maxNesting) {
        return false;
    }
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            addText(child.value(), style, out);
            continue;
        }
        if (child.type() != pugi::node_element) {
            continue;
        }
        const char* name = child.name();
        RichTextStyle inner = style;
        if (std::strcmp(name, "br") == 0) {
            out.push_back(RichTextElement{style, {}, true});
            continue;
        }
        if (std::strcmp(name, "b") == 0) {
            inner.bold = true;
        } else if (std::strcmp(name, "i") == 0) {
            inner.italic = true;
        } else if (std::strcmp(name, "u") == 0) {
            inner.underline = true;
        } else if (std::strcmp(name, "font") == 0) {
            if (auto face = child.attribute("face"); face && face.value()[0] != '\0') {
                inner.face = face.value();
            }
            if (auto size = child.attribute("size")) {
                char* end = nullptr;
                const double value = std::strtod(size.value(), &end);
                // strtod reads a leading number, so "30px" counts as 30, while an unmoved end
                // pointer means there was none. The range check also turns away infinity and NaN.
                if (end != size.value() && value > 0.0 && value < 1000.0) {
                    inner.size = static_cast<float>(value);
                }
            }
            if (auto color = child.attribute("color")) {
                // The result can be ignored because parseColor writes only on success, leaving the
                // inherited colour otherwise.
                RichTextParser::parseColor(color.value(), inner.color);
            }
        }
        if (!walk(child, inner, out, depth + 1)) {
            return false;
        }
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

bool RichTextParser::parseColor(const std::string& text, Color3B& color) {
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) {
        return false;
    }
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hexDigit(hex[static_cast<std::size_t>(i)]);
        if (v[i] < 0) {
            return false;
        }
    }
    // Reached only with six valid digits. Two make a channel: FF8000 gives 15 * 16 + 15 = 255, 8 *
    // 16 + 0 = 128 and 0.
    color = Color3B{static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
                    static_cast<uint8_t>(v[4] * 16 + v[5])};
    return true;
}

// Works on malformed input: an opening bracket that is never closed drops the rest of the text,
// and a closing one outside a tag is kept.
std::string RichTextParser::stripMarkup(const std::string& xml) {
    std::string text;
    bool inTag = false;
    for (char c : xml) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    // The ampersand comes last so that the one it yields cannot complete another entity; text that
    // was escaped twice is decoded once.
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        std::size_t at = 0;
        while ((at = text.find(entity, at)) != std::string::npos) {
            text.replace(at, std::strlen(entity), plain);
            at += std::strlen(plain);
        }
    }
    return text;
}

bool RichTextParser::parse(const std::string& xml, const RichTextStyle& defaults,
                           std::vector<RichTextElement>& out) {
    out.clear();
    pugi::xml_document doc;
    // The root gives loose text and sibling elements a single parent to be read from.
    const std::string wrapped = "<rich>" + xml + "</rich>";
    // parse_ws_pcdata keeps text made only of whitespace, such as the space between two styled
    // words, which pugixml drops by default.
    const pugi::xml_parse_result result =
        doc.load_buffer(wrapped.data(), wrapped.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        addText(stripMarkup(xml), defaults, out);
        return false;
    }
    if (!walk(doc.child("rich"), defaults, out, 0)) {
        // walk may have added elements before refusing; without this the text would appear twice.
        out.clear();
        addText(stripMarkup(xml), defaults, out);
        return false;
    }
    return true;
}

} // namespace engine::ui

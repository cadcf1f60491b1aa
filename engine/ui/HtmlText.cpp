/*
 * Converts a page to rich text in one pass over the characters, writing text as it comes and
 * holding back block breaks and spaces until more text follows. Tags change only the state: the
 * pending flags, the stack of open styles and the count of repeated ones. Since that stack mirrors
 * the style tags written so far, closing can keep them nested, and whatever is still open at the
 * end is closed there. Character data passes through entity decoding first and XML escaping
 * second, so a decoded "<" cannot turn into markup.
 */
#include "engine/ui/HtmlText.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace engine::ui {

namespace {
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Writes a code point as one to four UTF-8 bytes; zero, surrogates and values past 0x10FFFF add
// nothing. For example 0xE9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// Appends one character of page text, escaped for XML.
void appendEscaped(std::string& out, const std::string& text) {
    // Works byte by byte, which leaves multi-byte UTF-8 intact: its bytes are all 0x80 or above
    // and never equal one of the escaped characters.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// Takes the name between "&" and ";" and returns unescaped text, which the caller must still
// escape. Named entities are matched case-sensitively.
std::string decodeEntity(const std::string& name) {
    if (!name.empty() && name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        char* end = nullptr;
        const char* digits = name.c_str() + (hex ? 2 : 1);
        const unsigned long code = std::strtoul(digits, &end, hex ? 16 : 10);
        std::string out;
        // The digits must run to the end of the name, so "#12x" yields nothing. A number too large
        // for strtoul comes back as its maximum, which appendUtf8() rejects.
        if (end != digits && *end == '\0') {
            appendUtf8(out, code);
        }
        return out;
    }
    static const std::pair<const char*, const char*> named[] = {{"amp", "&"},
                                                                {"lt", "<"},
                                                                {"gt", ">"},
                                                                {"quot", "\""},
                                                                {"apos", "'"},
                                                                {"nbsp", " "},
                                                                {"copy", "\xC2\xA9"},
                                                                {"reg", "\xC2\xAE"},
                                                                {"mdash", "\xE2\x80\x94"},
                                                                {"ndash", "\xE2\x80\x93"},
                                                                {"hellip", "\xE2\x80\xA6"},
                                                                {"rsquo", "\xE2\x80\x99"},
                                                                {"lsquo", "\xE2\x80\x98"},
                                                                {"ldquo", "\xE2\x80\x9C"},
                                                                {"rdquo", "\xE2\x80\x9D"}};
    for (const auto& [entity, text] : named) {
        if (name == entity) {
            return text;
        }
    }
    // An unknown name is put back as it was written; after escaping, "&foo;" becomes "&amp;foo;"
    // and shows as in the page.
    return "&" + name + ";";
}

bool isBlock(const std::string& tag) {
    static const char* blocks[] = {"p",       "div",     "li",     "ul",     "ol",         "tr",  "table",
                                   "section", "article", "header", "footer", "h1",         "h2",  "h3",
                                   "h4",      "h5",      "h6",     "title",  "blockquote", "pre", "hr"};
    return std::find_if(std::begin(blocks), std::end(blocks), [&](const char* b) { return tag == b; }) !=
           std::end(blocks);
}

// Maps a tag to the style it stands for, or to an empty string. Because b, strong and the headings
// share "b", a closing tag of one can end a style opened by another.
std::string styleOf(const std::string& tag) {
    if (tag == "b" || tag == "strong" ||
        (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6')) {
        return "b";
    }
    if (tag == "i" || tag == "em") {
        return "i";
    }
    if (tag == "u") {
        return "u";
    }
    return {};
}
} // namespace

std::string HtmlText::toRichText(const std::string& html) {
    std::string out;
    std::vector<std::string> open;
    std::map<std::string, int> reopened;
    // Breaks and spaces wait for the next text, so none ends up at the start or the end.
    bool atLineStart = true;
    bool pendingBreak = false;
    bool pendingSpace = false;
    // A heading after text stands one empty line below it, as a page's sections do.
    bool pendingGap = false;
    auto emitBreak = [&] {
        out += pendingGap ? "<br/><br/>" : "<br/>";
        pendingBreak = false;
        pendingGap = false;
    };
    // Asks for a break only when text stands on the current line, so adjoining blocks such as
    // "</p><p>" yield one break and a block right after a <br> adds none. A waiting space is
    // dropped, as it would end the line.
    auto lineBreak = [&] {
        pendingBreak = pendingBreak || !atLineStart;
        pendingSpace = false;
    };
    auto closeTo = [&](const std::string& style) {
        auto it = std::find(open.rbegin(), open.rend(), style);
        // A closing tag whose style is not open is ignored.
        if (it == open.rend()) {
            return;
        }
        // Close the inner ones too, then reopen them, so the nesting stays balanced.
        std::vector<std::string> reopen(open.rbegin(), it);
        for (const std::string& s : reopen) {
            out += "</" + s + ">";
        }
        out += "</" + style + ">";
        // next(it).base() is the forward position of the style itself, so it goes together with
        // those opened inside it. With b, i, u open, closing i writes "</u></i><u>" and leaves b,
        // u.
        open.erase(std::next(it).base(), open.end());
        for (auto r = reopen.rbegin(); r != reopen.rend(); ++r) {
            out += "<" + *r + ">";
            open.push_back(*r);
        }
    };

    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            if (html.compare(i, 4, "<!--") == 0) {
                const std::size_t end = html.find("-->", i + 4);
                // A comment without an end swallows the rest of the page.
                i = end == std::string::npos ? html.size() : end + 3;
                continue;
            }
            const std::size_t end = html.find('>', i + 1);
            // A "<" with no ">" after it ends the conversion; the text before it is kept and the
            // open styles are still closed below.
            if (end == std::string::npos) {
                break;
            }
            std::string_view inside(html.data() + i + 1, end - i - 1);
            i = end + 1;
            const bool closing = !inside.empty() && inside[0] == '/';
            if (closing) {
                inside.remove_prefix(1);
            }
            std::size_t nameEnd = 0;
            // The name stops at the first character that is not a letter or digit, so attributes
            // and the slash of "<br/>" are left out.
            while (nameEnd < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[nameEnd])))) {
                ++nameEnd;
            }
            const std::string tag = lowered(inside.substr(0, nameEnd));
            if (!closing && (tag == "script" || tag == "style" || tag == "head")) {
                // The search runs on a lowered copy, which finds "</SCRIPT>" too and has the same
                // offsets as the page. i lands on the closing tag, which the next round removes
                // like other unknown tags.
                const std::size_t skip = lowered(html.substr(i)).find("</" + tag);
                i = skip == std::string::npos ? html.size() : i + skip;
                continue;
            }
            if (tag == "br") {
                // An explicit break is written at once and adds to one still waiting from a block,
                // so several in a row leave empty lines.
                if (pendingBreak) {
                    emitBreak();
                }
                out += "<br/>";
                atLineStart = true;
                pendingSpace = false;
                continue;
            }
            if (isBlock(tag)) {
                lineBreak();
                const bool heading = tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
                // Only an opening heading with a break waiting gets the gap; one at the very start
                // of the text gets none.
                pendingGap = pendingGap || (heading && !closing && pendingBreak);
            }
            const std::string style = styleOf(tag);
            if (!style.empty()) {
                // A style opened again while it is on stays one tag: a page nesting thousands of
                // <b> makes markup no deeper than its three styles.
                int& again = reopened[style];
                // In "<b><strong>x</strong>y</b>" the inner opening raises the count to 1, its
                // closing tag lowers it to 0, and only the last tag writes "</b>".
                if (closing) {
                    if (again > 0) {
                        --again;
                    } else {
                        closeTo(style);
                    }
                } else if (std::find(open.begin(), open.end(), style) != open.end()) {
                    ++again;
                } else {
                    out += "<" + style + ">";
                    open.push_back(style);
                }
            }
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A run of white space becomes a single space, or none at the start of a line.
            pendingSpace = !atLineStart;
            ++i;
            continue;
        }
        std::string piece;
        if (c == '&') {
            const std::size_t end = html.find(';', i + 1);
            // The ";" may stand at most 10 characters after the "&", so names have up to 9;
            // otherwise the "&" is taken as plain text and what follows is read normally.
            if (end != std::string::npos && end - i <= 10) {
                piece = decodeEntity(html.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                piece = "&";
                ++i;
            }
        } else {
            piece = std::string(1, c);
            ++i;
        }
        // A break replaces a waiting space. Either is written after style tags met in between, so
        // "a <b>c</b>" becomes "a<b> c</b>".
        if (pendingBreak) {
            emitBreak();
            pendingSpace = false;
        } else if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        appendEscaped(out, piece);
        atLineStart = false;
    }
    // Innermost first, to match the order of opening. A break or space still waiting here is
    // dropped.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        out += "</" + *it + ">";
    }
    return out;
}

} // namespace engine::ui

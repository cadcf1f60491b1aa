/*
 * Turns rich-text markup into positioned child nodes, one per run of equal style on a line.
 * setXML() parses the markup into _elements; layout() then has breakLines() measure and split them
 * into _lines, and rebuilds the run nodes from those. Changes of alignment, wrap width or sizing
 * mode go through layout() again without a new parse. While the size adapts, the text sets the
 * height, and the width too unless a wrap width is given; otherwise the content size is an input.
 */
#include "engine/ui/RichText.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/ui/RichTextRun.h"
#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <new>

namespace engine::ui {

namespace {
// Decides which neighbouring pieces merge into one run. A field added to RichTextStyle has to be
// compared here too, or text differing only in that field takes the look of the run before it.
bool sameStyle(const RichTextStyle& a, const RichTextStyle& b) {
    return a.face == b.face && a.size == b.size && a.color == b.color && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline;
}

RichTextStyle defaultStyle() {
    RichTextStyle style;
    style.face = TextMeasure::defaultFontFile;
    return style;
}
} // namespace

RichText* RichText::createWithXML(const std::string& xml) {
    return createWithXML(xml, defaultStyle());
}

RichText* RichText::createWithXML(const std::string& xml, const RichTextStyle& defaults) {
    return createObject<RichText>(xml, defaults);
}

RichText::RichText() = default;

bool RichText::init(const std::string& xml, const RichTextStyle& defaults) {
    if (!Widget::init()) {
        return false;
    }
    _defaults = defaults;
    // Filled in before setXML(), because the parser is handed these defaults.
    if (_defaults.face.empty()) {
        _defaults.face = TextMeasure::defaultFontFile;
    }
    setCascadeOpacityEnabled(true);
    setXML(xml);
    return true;
}

void RichText::setXML(const std::string& xml) {
    _xml = xml;
    _wellFormed = RichTextParser::parse(xml, _defaults, _elements);
    if (!_wellFormed) {
        ErrorLog::reportOnce("rich text is not well-formed XML, shown as plain text: " + xml.substr(0, 80));
    }
    layout();
}

void RichText::ignoreContentAdaptWithSize(bool adapt) {
    _adapt = adapt;
    layout();
}

void RichText::setHorizontalAlignment(HAlign align) {
    _hAlign = align;
    layout();
}

void RichText::setWrapWidth(float width) {
    _wrapWidth = width > 0.0f ? width : 0.0f;
    layout();
}

void RichText::onContentSizeChanged() {
    // With a fixed size, a new width moves the wrap points and a new height moves the top, so the
    // lines are laid out again. While adapting, the size is the outcome of layout() and must not
    // start another one; _laying also blocks calls made from inside it.
    if (!_adapt && !_laying) {
        layout();
    }
}

std::vector<std::string> RichText::getLines() const {
    std::vector<std::string> lines;
    for (const Line& line : _lines) {
        std::string text;
        for (const Run& run : line.runs) {
            text += run.text;
        }
        lines.push_back(text);
    }
    return lines;
}

std::vector<RichText::Line> RichText::breakLines(float wrapWidth) const {
    // Starts with one line, and finish() adds another each time, so lines.back() is valid
    // throughout.
    std::vector<Line> lines(1);
    // Ends the current line and opens the next. A line without runs gets the height of a space in
    // the given style, so two breaks in a row leave a visible gap.
    auto finish = [&](const RichTextStyle& style) {
        Line& line = lines.back();
        if (line.runs.empty()) {
            line.height = TextMeasure::measure(TextMeasure::fontFileFor(style.face), style.size, " ").height;
        }
        lines.emplace_back();
    };
    auto append = [&](const std::string& piece, const RichTextStyle& style, const std::string& fontFile) {
        Line& line = lines.back();
        if (!line.runs.empty() && sameStyle(line.runs.back().style, style)) {
            line.runs.back().text += piece;
        } else {
            line.runs.push_back(Run{piece, style, 0.0f, 0.0f});
        }
        Run& run = line.runs.back();
        Size size = TextMeasure::measure(fontFile, style.size, run.text);
        // Slanted glyphs lean past the upright width; leave them room before the next run.
        if (style.italic) {
            size.width += size.height * 0.1f;
        }
        // The merged run is measured afresh as a whole, so the line grows only by the difference:
        // a run going from 40 to 65 wide adds 25. A new run starts at width 0 and adds all of its
        // width.
        line.width += size.width - run.width;
        run.width = size.width;
        run.height = size.height;
        line.height = std::max(line.height, size.height);
    };

    // A word is what stands between spaces, even where its letters change style: it breaks
    // across lines only when it alone is wider than one. Each word is a list of pieces, one per
    // element it touches; the first piece carries the spaces before the word.
    struct Piece {
        std::size_t element;
        std::string text;
    };
    std::vector<Piece> word;
    auto place = [&]() {
        if (word.empty()) {
            return;
        }
        if (wrapWidth > 0.0f) {
            float width = 0.0f;
            for (const Piece& p : word) {
                const RichTextStyle& style = _elements[p.element].style;
                width += TextMeasure::measure(TextMeasure::fontFileFor(style.face), style.size, p.text).width;
            }
            if (!lines.back().runs.empty() && lines.back().width + width > wrapWidth) {
                finish(_elements[word.front().element].style);
                // The spaces before a word vanish when it starts a new line. The first piece may
                // be nothing but spaces, as in "a <b>b</b>"; it is then left empty and skipped
                // below.
                std::string& lead = word.front().text;
                const std::size_t first = lead.find_first_not_of(' ');
                lead = first == std::string::npos ? std::string() : lead.substr(first);
            }
        }
        for (Piece& p : word) {
            const RichTextStyle& style = _elements[p.element].style;
            const std::string fontFile = TextMeasure::fontFileFor(style.face);
            if (wrapWidth > 0.0f && !p.text.empty() &&
                TextMeasure::measure(fontFile, style.size, p.text).width > wrapWidth) {
                // A word longer than the whole line goes over several lines.
                std::vector<std::string> parts = TextMeasure::wrap(fontFile, style.size, p.text, wrapWidth);
                // Each part but the last closes its line; the last one stays open so that the
                // following text can continue beside it.
                for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
                    append(parts[k], style, fontFile);
                    finish(style);
                }
                p.text = parts.empty() ? std::string() : parts.back();
            }
            if (!p.text.empty()) {
                append(p.text, style, fontFile);
            }
        }
        word.clear();
    };

    for (std::size_t e = 0; e < _elements.size(); ++e) {
        const RichTextElement& element = _elements[e];
        if (element.lineBreak) {
            place();
            finish(element.style);
            continue;
        }
        const std::string& text = element.text;
        std::size_t i = 0;
        while (i < text.size()) {
            // Spaces start a new word; letters continue the one in hand.
            if (text[i] == ' ') {
                place();
            }
            std::size_t end = text.find_first_not_of(' ', i);
            // Takes any leading spaces plus the letters up to the next space, so "one two" gives
            // "one" and then " two".
            end = end == std::string::npos ? text.size() : text.find(' ', end);
            if (end == std::string::npos) {
                end = text.size();
            }
            word.push_back(Piece{e, text.substr(i, end - i)});
            i = end;
            // Text left over means a space follows, so the word is complete. At the end of an
            // element it stays in hand, since the next element may continue it: "ab<b>cd</b>" is
            // one word of two pieces.
            if (i < text.size()) {
                place();
            }
        }
    }
    place();
    // A break at the very end leaves an empty line behind, which is dropped. The single line of an
    // empty text is kept, with height 0.
    if (lines.size() > 1 && lines.back().runs.empty()) {
        lines.pop_back();
    }
    return lines;
}

void RichText::layout() {
    _laying = true;
    for (Node* node : _runNodes) {
        removeChild(node);
    }
    _runNodes.clear();
    const float wrapWidth = _adapt ? _wrapWidth : getContentSize().width;
    _lines = breakLines(wrapWidth);

    float widest = 0.0f, total = 0.0f;
    for (const Line& line : _lines) {
        widest = std::max(widest, line.width);
        total += line.height;
    }
    if (_adapt) {
        setContentSize(Size(_wrapWidth > 0.0f ? _wrapWidth : widest, total));
    }
    const Size box = getContentSize();
    // The y axis points up, so lines are placed from the box's height downwards.
    float top = box.height;
    for (const Line& line : _lines) {
        float x = 0.0f;
        if (_hAlign == HAlign::Center) {
            x = (box.width - line.width) * 0.5f;
        } else if (_hAlign == HAlign::Right) {
            x = box.width - line.width;
        }
        const float bottom = top - line.height;
        for (const Run& run : line.runs) {
            RichTextRun* node = RichTextRun::create(run.text, run.style);
            if (node) {
                // Runs of different sizes share the line's bottom.
                node->setPosition(x, bottom);
                addChild(node);
                _runNodes.push_back(node);
            }
            // Advances by the width measured in breakLines(), which includes the extra room after
            // italic text.
            x += run.width;
        }
        top = bottom;
    }
    _laying = false;
}

} // namespace engine::ui

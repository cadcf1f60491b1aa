#include "engine/ui/RichText.h"

#include "engine/base/ErrorLog.h"
#include "engine/ui/RichTextRun.h"
#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <new>

namespace engine::ui {

namespace {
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
    auto* text = new (std::nothrow) RichText();
    if (!text) {
        return nullptr;
    }
    if (!text->init(xml, defaults)) {
        delete text;
        return nullptr;
    }
    text->autorelease();
    return text;
}

RichText::RichText() = default;

bool RichText::init(const std::string& xml, const RichTextStyle& defaults) {
    if (!Widget::init()) {
        return false;
    }
    _defaults = defaults;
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
    std::vector<Line> lines(1);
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
        line.width += size.width - run.width;
        run.width = size.width;
        run.height = size.height;
        line.height = std::max(line.height, size.height);
    };

    for (const RichTextElement& element : _elements) {
        if (element.lineBreak) {
            finish(element.style);
            continue;
        }
        const std::string fontFile = TextMeasure::fontFileFor(element.style.face);
        const std::string& text = element.text;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t end = text.find_first_not_of(' ', i);
            end = end == std::string::npos ? text.size() : text.find(' ', end);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string piece = text.substr(i, end - i);
            i = end;
            if (wrapWidth > 0.0f) {
                Line& line = lines.back();
                const float width = TextMeasure::measure(fontFile, element.style.size, piece).width;
                if (!line.runs.empty() && line.width + width > wrapWidth) {
                    finish(element.style);
                    const std::size_t first = piece.find_first_not_of(' ');
                    piece = first == std::string::npos ? std::string() : piece.substr(first);
                }
                if (TextMeasure::measure(fontFile, element.style.size, piece).width > wrapWidth) {
                    // A word longer than the whole line goes over several lines.
                    std::vector<std::string> parts =
                        TextMeasure::wrap(fontFile, element.style.size, piece, wrapWidth);
                    for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                        append(parts[p], element.style, fontFile);
                        finish(element.style);
                    }
                    piece = parts.empty() ? std::string() : parts.back();
                }
            }
            if (!piece.empty()) {
                append(piece, element.style, fontFile);
            }
        }
    }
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
            x += run.width;
        }
        top = bottom;
    }
    _laying = false;
}

} // namespace engine::ui

/*
 * Draws a string through a child label that is rebuilt whenever the text, the area or an alignment
 * changes. The setters store their value and call relayout(), which wraps the text, creates the
 * label, sets the widget's size and places the label in it. A pointer from getLabel() therefore
 * must not be kept across a setter call.
 */
#include "engine/ui/Text.h"

#include "engine/base/Create.h"
#include "engine/render/LabelTTF.h"
#include "engine/ui/TextMeasure.h"

#include <new>

namespace engine::ui {

namespace {
TextRasterizer::Alignment rasterAlignment(Text::HAlign align) {
    switch (align) {
    case Text::HAlign::Left:
        return TextRasterizer::Alignment::Left;
    case Text::HAlign::Center:
        return TextRasterizer::Alignment::Center;
    case Text::HAlign::Right:
        return TextRasterizer::Alignment::Right;
    }
    return TextRasterizer::Alignment::Left;
}
} // namespace

Text* Text::create(const std::string& text, const std::string& font, float fontSize) {
    return createObject<Text>(text, font, fontSize);
}

Text::Text() = default;

bool Text::init(const std::string& text, const std::string& font, float fontSize) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!Widget::init() || !(fontSize > 0.0f)) {
        return false;
    }
    _text = text;
    _fontFile = TextMeasure::fontFileFor(font);
    _fontSize = fontSize;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    relayout();
    return true;
}

void Text::setString(const std::string& text) {
    if (text != _text) {
        _text = text;
        relayout();
    }
}

void Text::setTextAreaSize(const Size& size) {
    _area = size;
    relayout();
}

void Text::setTextHorizontalAlignment(HAlign align) {
    _hAlign = align;
    relayout();
}

void Text::setTextVerticalAlignment(VAlign align) {
    _vAlign = align;
    relayout();
}

void Text::relayout() {
    std::string shown = _text;
    // Without an area width the text keeps just its own line breaks.
    if (_area.width > 0.0f) {
        shown.clear();
        for (const std::string& line : TextMeasure::wrap(_fontFile, _fontSize, _text, _area.width)) {
            shown += (shown.empty() ? "" : "\n") + line;
        }
    }
    if (_label) {
        removeChild(_label);
        _label = nullptr;
    }
    // This alignment sets the lines against each other inside the label; the x below places the
    // whole label in the box.
    _label = LabelTTF::create(shown, _fontFile, _fontSize, rasterAlignment(_hAlign));
    if (!_label) {
        // Without a label the widget still takes the area's size, which is zero if none was set.
        setContentSize(_area);
        return;
    }
    const Size textSize = _label->getContentSize();
    const bool sized = _area.width > 0.0f || _area.height > 0.0f;
    // Each axis falls back to the text on its own: an area of 200 by 0 with text of 120 by 30
    // gives a box of 200 by 30, and centring puts the label at x = 40.
    const Size box = sized ? Size(_area.width > 0.0f ? _area.width : textSize.width,
                                  _area.height > 0.0f ? _area.height : textSize.height)
                           : textSize;
    setContentSize(box);
    float x = 0.0f, y = 0.0f;
    switch (_hAlign) {
    case HAlign::Left:
        x = 0.0f;
        break;
    case HAlign::Center:
        x = (box.width - textSize.width) * 0.5f;
        break;
    case HAlign::Right:
        x = box.width - textSize.width;
        break;
    }
    switch (_vAlign) {
    case VAlign::Top:
        // Text taller than the box gets a negative y: 30 in a box of 20 gives -10, so the tops
        // still meet and the rest hangs out below.
        y = box.height - textSize.height;
        break;
    case VAlign::Center:
        y = (box.height - textSize.height) * 0.5f;
        break;
    case VAlign::Bottom:
        y = 0.0f;
        break;
    }
    // Makes x and y the label's bottom-left corner, as computed above.
    _label->setAnchorPoint({0.0f, 0.0f});
    _label->setPosition(x, y);
    addChild(_label);
}

} // namespace engine::ui

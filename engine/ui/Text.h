#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class LabelTTF;
}

namespace engine::ui {

/// TrueType text as a widget. The font is a .ttf asset or a system-font name ("roboto" is the
/// bundled Roboto). Without a text area the widget is as large as its text; with one, the text
/// wraps to the area's width and is aligned inside it.
class Text : public Widget {
public:
    enum class HAlign { Left, Center, Right };
    enum class VAlign { Top, Center, Bottom };

    static Text* create(const std::string& text, const std::string& font, float fontSize);
    Text();
    bool init(const std::string& text, const std::string& font, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    const std::string& getFontFile() const { return _fontFile; }
    float getFontSize() const { return _fontSize; }
    void setTextColor(const Color3B& color) { setColor(color); }
    /// A zero size goes back to sizing by the text.
    void setTextAreaSize(const Size& size);
    void setTextHorizontalAlignment(HAlign align);
    void setTextVerticalAlignment(VAlign align);
    /// The label that draws the text.
    LabelTTF* getLabel() const { return _label; }

private:
    void relayout();

    std::string _text;
    std::string _fontFile;
    float _fontSize = 0.0f;
    Size _area;
    HAlign _hAlign = HAlign::Left;
    VAlign _vAlign = VAlign::Top;
    LabelTTF* _label = nullptr;
};

} // namespace engine::ui

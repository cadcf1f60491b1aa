#pragma once

#include "engine/ui/RichTextParser.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

namespace engine::ui {

/// Styled text from the rich-text XML dialect (see RichTextParser), laid out in lines. By
/// default the widget takes the size of its text and breaks lines only where the text says;
/// with a fixed size (ignoreContentAdaptWithSize(false)) it keeps its size, wraps at its width
/// and lays the lines out from its top. Malformed XML shows its text content plain.
class RichText : public Widget {
public:
    enum class HAlign { Left, Center, Right };

    /// Default style: the bundled Roboto at 24 points, white.
    static RichText* createWithXML(const std::string& xml);
    static RichText* createWithXML(const std::string& xml, const RichTextStyle& defaults);
    RichText();
    bool init(const std::string& xml, const RichTextStyle& defaults);

    void setXML(const std::string& xml);
    /// False when the last XML given was not well-formed.
    bool isWellFormed() const { return _wellFormed; }
    void ignoreContentAdaptWithSize(bool adapt);
    bool isContentAdaptingSize() const { return _adapt; }
    void setHorizontalAlignment(HAlign align);
    /// While the size adapts to the text: lines wrap at this width (0: only where the text
    /// breaks) and the widget is this wide.
    void setWrapWidth(float width);
    const std::vector<RichTextElement>& getElements() const { return _elements; }
    /// The laid-out lines: each the text of its runs, concatenated.
    std::vector<std::string> getLines() const;

protected:
    void onContentSizeChanged() override;

private:
    struct Run {
        std::string text;
        RichTextStyle style;
        float width = 0.0f;
        float height = 0.0f;
    };
    struct Line {
        std::vector<Run> runs;
        float width = 0.0f;
        float height = 0.0f;
    };

    void layout();
    std::vector<Line> breakLines(float wrapWidth) const;

    std::string _xml;
    RichTextStyle _defaults;
    std::vector<RichTextElement> _elements;
    std::vector<Line> _lines;
    bool _wellFormed = true;
    bool _adapt = true;
    bool _laying = false;
    HAlign _hAlign = HAlign::Left;
    float _wrapWidth = 0.0f;
    std::vector<Node*> _runNodes;
};

} // namespace engine::ui

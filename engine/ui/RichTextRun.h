#pragma once

#include "engine/base/RefPtr.h"
#include "engine/render/PixelTexture.h"
#include "engine/scene/Node.h"
#include "engine/ui/RichTextParser.h"

namespace engine::ui {

/// One line piece of rich text in one style. Bold and italic are drawn from the regular face
/// (a second, shifted pass and a slant), underline as a bar under the glyphs. Anchored at its
/// bottom-left corner.
class RichTextRun : public Node {
public:
    static RichTextRun* create(const std::string& text, const RichTextStyle& style);
    RichTextRun();
    bool init(const std::string& text, const RichTextStyle& style);

    const std::string& getText() const { return _text; }
    const RichTextStyle& getStyle() const { return _style; }
    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    std::string _text;
    RichTextStyle _style;
    RefPtr<PixelTexture> _texture;
};

} // namespace engine::ui

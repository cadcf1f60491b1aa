#pragma once

#include "engine/base/RefPtr.h"
#include "engine/render/PixelTexture.h"
#include "engine/render/TextRasterizer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"

#include <string>

namespace engine {

/// Text in a TrueType font. The text is rasterised once per change (at the font size times the
/// content scale factor, so it stays sharp) into a texture of its own and drawn as one quad, white
/// glyphs tinted by the node's colour. Lines break at '\n'. The anchor starts at the centre. A
/// missing font is reported once; the label then has no size and draws nothing.
class LabelTTF : public Node {
public:
    /// `fontFile` is an asset name or absolute path of a .ttf file; `fontSize` in points.
    static LabelTTF* create(const std::string& text, const std::string& fontFile, float fontSize,
                            TextRasterizer::Alignment alignment = TextRasterizer::Alignment::Center);
    LabelTTF();
    bool initWithString(const std::string& text, const std::string& fontFile, float fontSize,
                        TextRasterizer::Alignment alignment);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    const std::string& getFontFile() const { return _fontFile; }
    /// The texture of the current text (nullptr for an empty text or a missing font).
    PixelTexture* getTexture() const { return _texture.get(); }

    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    void rebuild();

    std::string _text;
    std::string _fontFile;
    std::string _fontPath;
    float _fontSize = 12.0f;
    TextRasterizer::Alignment _alignment = TextRasterizer::Alignment::Center;
    RefPtr<PixelTexture> _texture;
};

} // namespace engine

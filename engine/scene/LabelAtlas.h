#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Texture.h"

#include <string>
#include <vector>

namespace engine {

/// Text drawn from a character-map image: a grid of equal cells (`itemWidth` × `itemHeight`
/// pixels, row by row from the top-left), the first cell showing `startChar` and each next cell
/// the next character code. The text is UTF-8: every character (code point) takes one cell width;
/// characters the map lacks leave a blank, and a byte that does not start a well-formed sequence
/// counts as the character of its own value. The anchor starts at the centre. A missing map image
/// is reported once and draws nothing.
class LabelAtlas : public Node {
public:
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                              int itemHeight, int startChar);
    LabelAtlas();
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                        int itemHeight, int startChar);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    Texture* getTexture() const { return _texture.get(); }

    /// The quads of the visible characters, in node space (four vertices each, white).
    std::vector<Vertex> buildQuads() const;
    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    void updateSize();

    std::string _text;
    /// The characters of _text, one per cell.
    std::vector<char32_t> _codes;
    RefPtr<Texture> _texture;
    int _itemWidth = 0;
    int _itemHeight = 0;
    int _startChar = 0;
};

} // namespace engine

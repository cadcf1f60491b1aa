#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrame.h"

#include <string>
#include <vector>

namespace engine::ui {

/// A sprite frame stretched to any size in nine patches: the corners keep their size, the edges
/// stretch along one axis and the centre along both. The anchor starts at the centre; the
/// content size is the stretched size (the frame's own size until set). Corners shrink
/// proportionally when the size is smaller than the two caps together.
class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create(const std::string& spriteFrameName);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    Scale9Sprite();
    using Node::init;
    /// False without a frame or its texture.
    bool init(SpriteFrame* frame);

    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    /// The centre patch in the frame's own points, from its bottom-left corner; by default the
    /// middle third in each direction.
    void setCapInsets(const Rect& centre);
    const Rect& getCapInsets() const { return _centre; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getOriginalSize() const { return _originalSize; }

    /// The patches' triangles in node space (four vertices per patch, white), in draw order.
    std::vector<Vertex> buildQuads() const;
    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    RefPtr<SpriteFrame> _frame;
    Size _originalSize;
    Rect _centre;
};

} // namespace engine::ui

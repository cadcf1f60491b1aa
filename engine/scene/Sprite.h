#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture.h"

#include <string>

namespace engine {

/// An image on a quad: a sprite frame of a sheet or a whole image file. Its content size is the
/// frame's original (untrimmed) size in points; the anchor starts at the centre. A missing frame or
/// image is reported once and gives an empty sprite that draws nothing.
class Sprite : public Node {
public:
    static Sprite* create();
    /// The whole image file (an asset name).
    static Sprite* create(const std::string& imageFile);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture* texture);

    Sprite();
    bool init() override;
    bool initWithFile(const std::string& imageFile);
    bool initWithSpriteFrameName(const std::string& frameName);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithTexture(Texture* texture);

    void setSpriteFrame(SpriteFrame* frame);
    /// Looks the name up in the sprite-frame cache; an unknown name is reported and changes nothing.
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    Texture* getTexture() const { return _texture.get(); }

    /// Shows `rectInPoints` of the texture (not rotated, untrimmed); the content size follows it.
    void setTextureRect(const Rect& rectInPoints);
    /// The shown texture region in points.
    Rect getTextureRect() const;
    bool isTextureRectRotated() const { return _rotated; }

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }
    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }

    /// The quad in node space (bottom-left, bottom-right, top-left, top-right) with its texture
    /// coordinates, white. False when there is nothing to draw.
    bool getQuad(Vertex quad[4]) const;
    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    void setRegion(Texture* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                   const Size& originalSizeInPixels);

    RefPtr<Texture> _texture;
    RefPtr<SpriteFrame> _frame;
    Rect _rectInPixels;
    bool _rotated = false;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    bool _flippedX = false;
    bool _flippedY = false;
    BlendMode _blend = BlendMode::Alpha;
};

} // namespace engine

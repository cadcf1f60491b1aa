#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Texture.h"

namespace engine {

/// A region of a texture shown as one image. Rectangles and sizes are in texture pixels.
/// A rotated frame is stored in the texture turned a quarter clockwise: its region there is
/// rect.size.height wide and rect.size.width high. A trimmed frame is smaller than its original
/// image and shifted from its centre by `offset`.
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture* texture, const Rect& rectInPixels, bool rotated = false,
                               const Vec2& offsetInPixels = Vec2{},
                               const Size& originalSizeInPixels = Size{});
    SpriteFrame();
    bool init(Texture* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
              const Size& originalSizeInPixels);

    Texture* getTexture() const { return _texture.get(); }
    const Rect& getRectInPixels() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffsetInPixels() const { return _offset; }
    const Size& getOriginalSizeInPixels() const { return _originalSize; }
    /// In points (pixels / content scale factor).
    Rect getRect() const;
    Size getOriginalSize() const;
    Vec2 getOffset() const;

private:
    RefPtr<Texture> _texture;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

} // namespace engine

/*
 * Keeps a texture region in pixels and converts it to points on request. init checks and stores
 * the values, and the point getters divide by the default stage's content scale factor on each
 * call, so a later change of the factor shows in existing frames without rebuilding them.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/base/Create.h"
#include "engine/scene/Stage.h"

namespace engine {

SpriteFrame::SpriteFrame() = default;

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    return createObject<SpriteFrame>(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
}

bool SpriteFrame::init(Texture* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                       const Size& originalSizeInPixels) {
    if (!texture || rectInPixels.size.width < 0 || rectInPixels.size.height < 0) {
        return false;
    }
    _texture = texture;
    _rect = rectInPixels;
    _rotated = rotated;
    _offset = offsetInPixels;
    // Both sides must be positive for the original size to count: a 30 by 20 region given an
    // original of 40 by 0 records 30 by 20.
    _originalSize = (originalSizeInPixels.width > 0 && originalSizeInPixels.height > 0) ? originalSizeInPixels
                                                                                        : rectInPixels.size;
    return true;
}

Rect SpriteFrame::getRect() const {
    const float f = Stage::getDefault()->getContentScaleFactor();
    return {_rect.origin / f, _rect.size / f};
}

Size SpriteFrame::getOriginalSize() const {
    return _originalSize / Stage::getDefault()->getContentScaleFactor();
}

Vec2 SpriteFrame::getOffset() const {
    return _offset / Stage::getDefault()->getContentScaleFactor();
}

} // namespace engine

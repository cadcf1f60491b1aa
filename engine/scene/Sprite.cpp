/*
 * Turns a texture region into a coloured quad for the renderer. The ways of choosing an image all
 * end in setRegion(), which stores the region in pixels and derives the content size in points. At
 * draw time getQuad() rebuilds the corners and texture coordinates from that stored state, and
 * draw() moves them to world space. Nothing is cached between frames, so a flip or a new region
 * shows at the next draw.
 */
#include "engine/scene/Sprite.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Stage.h"
#include "engine/scene/TextureCache.h"

#include <utility>

namespace engine {

Sprite::Sprite() {
    setAnchorPoint(anchorMiddle);
}

Sprite* Sprite::create() {
    return createObject<Sprite>();
}

// A failed load does not give null: the init result is not passed on, so the caller gets a sprite
// without a texture, for which getQuad() returns false. The factories below behave the same way.
Sprite* Sprite::create(const std::string& imageFile) {
    Sprite* sprite = createObject<Sprite>();
    if (sprite) {
        sprite->initWithFile(imageFile);
    }
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    Sprite* sprite = createObject<Sprite>();
    if (sprite) {
        sprite->initWithSpriteFrameName(frameName);
    }
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* sprite = createObject<Sprite>();
    if (sprite) {
        sprite->initWithSpriteFrame(frame);
    }
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* sprite = createObject<Sprite>();
    if (sprite) {
        sprite->initWithTexture(texture);
    }
    return sprite;
}

bool Sprite::init() {
    return Node::init();
}

bool Sprite::initWithFile(const std::string& imageFile) {
    Texture* texture = TextureCache::getInstance()->addImage(imageFile);
    if (!texture) {
        return false;
    }
    return initWithTexture(texture);
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        ErrorLog::reportOnce("sprite frame not found: " + frameName);
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!texture) {
        return false;
    }
    // The region no longer comes from a sprite frame, so getSpriteFrame() must not go on returning
    // the old one.
    _frame = nullptr;
    const Size px = texture->getContentSizeInPixels();
    setRegion(texture, Rect{Vec2{}, px}, false, Vec2{}, px);
    return true;
}

void Sprite::setRegion(Texture* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                       const Size& originalSizeInPixels) {
    _texture = texture;
    _rectInPixels = rectInPixels;
    _rotated = rotated;
    _offsetInPixels = offsetInPixels;
    _originalSizeInPixels = originalSizeInPixels;
    // The untrimmed size is used, so frames trimmed differently keep the same content size and
    // anchor point. With a scale factor of 2, an original size of 100x60 pixels gives 50x30
    // points.
    setContentSize(originalSizeInPixels / Stage::getDefault()->getContentScaleFactor());
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        return;
    }
    // Holds the frame until its region has been copied, even if replacing _frame releases other
    // references.
    RefPtr<SpriteFrame> keep(frame);
    _frame = frame;
    setRegion(frame->getTexture(), frame->getRectInPixels(), frame->isRotated(), frame->getOffsetInPixels(),
              frame->getOriginalSizeInPixels());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        ErrorLog::reportOnce("sprite frame not found: " + frameName);
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setTextureRect(const Rect& rectInPoints) {
    const float f = Stage::getDefault()->getContentScaleFactor();
    const Rect px{rectInPoints.origin * f, rectInPoints.size * f};
    _frame = nullptr;
    setRegion(_texture.get(), px, false, Vec2{}, px.size);
}

Rect Sprite::getTextureRect() const {
    const float f = Stage::getDefault()->getContentScaleFactor();
    return {_rectInPixels.origin / f, _rectInPixels.size / f};
}

bool Sprite::getQuad(Vertex quad[4]) const {
    if (!_texture || _rectInPixels.size.width <= 0 || _rectInPixels.size.height <= 0) {
        return false;
    }
    const float f = Stage::getDefault()->getContentScaleFactor();
    const Size content = getContentSize();
    // Example in points: a 40-wide region in a 50-wide content with offset 3 starts at (50 - 40) /
    // 2 + 3 = 8. Flipped in x, it starts at 50 - (8 + 40) = 2, so the trimmed margins change sides
    // too.
    const float w = _rectInPixels.size.width / f, h = _rectInPixels.size.height / f;
    // A trimmed frame sits inside its original size, shifted from the centre by its offset.
    float x0 = (content.width - w) * 0.5f + _offsetInPixels.x / f;
    float y0 = (content.height - h) * 0.5f + _offsetInPixels.y / f;
    if (_flippedX) {
        x0 = content.width - (x0 + w);
    }
    if (_flippedY) {
        y0 = content.height - (y0 + h);
    }

    const float tw = static_cast<float>(_texture->getPixelsWide()),
                th = static_cast<float>(_texture->getPixelsHigh());
    // The stored size is that of the upright image, so a rotated region covers swapped sides in
    // the texture: a 40x20 frame takes up 20 across and 40 down.
    const float regionW = _rotated ? _rectInPixels.size.height : _rectInPixels.size.width;
    const float regionH = _rotated ? _rectInPixels.size.width : _rectInPixels.size.height;
    const float u0 = _rectInPixels.origin.x / tw, u1 = (_rectInPixels.origin.x + regionW) / tw;
    const float v0 = _rectInPixels.origin.y / th, v1 = (_rectInPixels.origin.y + regionH) / th;

    struct UV {
        float u, v;
    };
    // Corners in the order bottom-left, bottom-right, top-left, top-right (v runs down the image).
    UV uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
    if (_rotated) {
        // Stored a quarter turn clockwise: the image's bottom-left lies at the region's top-left.
        uv[0] = {u0, v0};
        uv[1] = {u0, v1};
        uv[2] = {u1, v0};
        uv[3] = {u1, v1};
    }
    // Flips come after the rotation mapping because uv is then indexed by the corners on screen,
    // so the same swaps serve rotated and upright regions. Positions keep their corner order; only
    // the texture coordinates trade places.
    if (_flippedX) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (_flippedY) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
    const Vec2 pos[4] = {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex{pos[i].x, pos[i].y, uv[i].u, uv[i].v, Color4B{255, 255, 255, 255}};
    }
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    Vertex quad[4];
    if (color.a == 0 || !getQuad(quad)) {
        return;
    }
    // The quad is a local copy, so the world positions and the displayed colour written here leave
    // the sprite's own state untouched. The corner order from getQuad() is the one drawQuad()
    // expects.
    for (Vertex& v : quad) {
        const Vec2 world = transform.apply(Vec2{v.x, v.y});
        v.x = world.x;
        v.y = world.y;
        v.color = color;
    }
    renderer.drawQuad(_texture.get(), _blend, quad);
}

} // namespace engine

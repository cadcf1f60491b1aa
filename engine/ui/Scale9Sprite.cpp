/*
 * Draws a sprite frame cut into a grid of three by three patches, so that it can be stretched
 * while its borders keep their thickness. init() takes the frame's size and a default cut, and
 * setCapInsets() replaces that cut. buildQuads() works the patches out from the current content
 * size on each draw, so a new size or cut needs no further call. draw() applies the transform and
 * colour to the result.
 */
#include "engine/ui/Scale9Sprite.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrameCache.h"

#include <algorithm>
#include <new>

namespace engine::ui {

Scale9Sprite* Scale9Sprite::create(const std::string& spriteFrameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        ErrorLog::reportOnce("nine-slice sprite: unknown sprite frame " + spriteFrameName);
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createObject<Scale9Sprite>(frame);
}

Scale9Sprite::Scale9Sprite() = default;

bool Scale9Sprite::init(SpriteFrame* frame) {
    // buildQuads() reads the texture's size without checking for null, so a frame lacking one is
    // refused here.
    if (!frame || !frame->getTexture()) {
        return false;
    }
    _frame = frame;
    const Rect rect = frame->getRect();
    _originalSize = rect.size;
    // The default cut is in equal thirds: a frame 90 wide has its centre from 30 to 60.
    _centre = Rect(_originalSize.width / 3.0f, _originalSize.height / 3.0f, _originalSize.width / 3.0f,
                   _originalSize.height / 3.0f);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(_originalSize);
    return true;
}

// The rectangle is in the frame's own units, measured from its bottom-left corner; what lies
// outside it forms the borders.
void Scale9Sprite::setCapInsets(const Rect& centre) {
    _centre = centre;
}

// Returns four vertices per patch in local coordinates, ordered bottom-left, bottom-right,
// top-left, top-right. The colour is left for draw() to set. The list is empty when the node or
// the frame has no area.
std::vector<Vertex> Scale9Sprite::buildQuads() const {
    std::vector<Vertex> out;
    const Size size = getContentSize();
    if (!_frame || size.width <= 0 || size.height <= 0 || _originalSize.width <= 0 ||
        _originalSize.height <= 0) {
        return out;
    }
    const Texture* texture = _frame->getTexture();
    const Rect px = _frame->getRectInPixels();
    const bool rotated = _frame->isRotated();
    const float tw = static_cast<float>(texture->getPixelsWide()),
                th = static_cast<float>(texture->getPixelsHigh());
    // The rectangle keeps the upright width and height even for a rotated frame, so they are
    // swapped to get the area covered in the texture: a 40 by 100 image takes up 100 by 40.
    const float regionW = rotated ? px.size.height : px.size.width;
    const float regionH = rotated ? px.size.width : px.size.height;
    const float u0 = px.origin.x / tw, u1 = (px.origin.x + regionW) / tw;
    const float v0 = px.origin.y / th, v1 = (px.origin.y + regionH) / th;
    // (fx, fy) are fractions of the frame image from its bottom-left corner.
    auto uvAt = [&](float fx, float fy, float& u, float& v) {
        if (rotated) {
            // Stored a quarter turn clockwise: the image's bottom-left lies at the region's top-left.
            u = u0 + fy * (u1 - u0);
            v = v0 + fx * (v1 - v0);
        } else {
            u = u0 + fx * (u1 - u0);
            // Texture v runs downwards while fy runs upwards, hence the subtraction from the lower
            // edge.
            v = v1 - fy * (v1 - v0);
        }
    };

    // A centre reaching past the frame's edge gives a border of 0 on that side.
    const float left = std::max(0.0f, _centre.getMinX()), bottom = std::max(0.0f, _centre.getMinY());
    const float right = std::max(0.0f, _originalSize.width - _centre.getMaxX());
    const float top = std::max(0.0f, _originalSize.height - _centre.getMaxY());
    // Borders that do not fit together are scaled down by one factor: 30 and 30 in a width of 40
    // become 20 each, leaving no middle column.
    const float shrinkX = left + right > size.width ? size.width / (left + right) : 1.0f;
    const float shrinkY = bottom + top > size.height ? size.height / (bottom + top) : 1.0f;
    const float xs[4] = {0.0f, left * shrinkX, size.width - right * shrinkX, size.width};
    const float ys[4] = {0.0f, bottom * shrinkY, size.height - top * shrinkY, size.height};
    // These fractions use the unscaled borders, so a squeezed border still shows its whole part of
    // the image.
    const float fxs[4] = {0.0f, left / _originalSize.width, 1.0f - right / _originalSize.width, 1.0f};
    const float fys[4] = {0.0f, bottom / _originalSize.height, 1.0f - top / _originalSize.height, 1.0f};

    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Patches without area are left out whole, which keeps the list in groups of four as
            // draw() expects.
            if (xs[col + 1] - xs[col] <= 0.0f || ys[row + 1] - ys[row] <= 0.0f) {
                continue;
            }
            const int cx[4] = {col, col + 1, col, col + 1};
            const int cy[4] = {row, row, row + 1, row + 1};
            for (int i = 0; i < 4; ++i) {
                Vertex vertex;
                vertex.x = xs[cx[i]];
                vertex.y = ys[cy[i]];
                uvAt(fxs[cx[i]], fys[cy[i]], vertex.u, vertex.v);
                out.push_back(vertex);
            }
        }
    }
    return out;
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (color.a == 0) {
        return;
    }
    std::vector<Vertex> quads = buildQuads();
    for (std::size_t i = 0; i + 3 < quads.size(); i += 4) {
        Vertex quad[4] = {quads[i], quads[i + 1], quads[i + 2], quads[i + 3]};
        for (Vertex& v : quad) {
            const Vec2 world = transform.apply(Vec2{v.x, v.y});
            v.x = world.x;
            v.y = world.y;
            v.color = color;
        }
        renderer.drawQuad(_frame->getTexture(), BlendMode::Alpha, quad);
    }
}

} // namespace engine::ui

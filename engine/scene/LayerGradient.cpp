/*
 * Shades a rectangle by computing colours at its four corners only and passing them as vertex
 * colours in a single quad. colorAt projects a point onto the direction vector to get a fraction
 * between the two ends, and draw multiplies that result by the node's colour.
 */
#include "engine/scene/LayerGradient.h"

#include "engine/base/Create.h"
#include "engine/scene/Renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

LayerGradient::LayerGradient() = default;

LayerGradient* LayerGradient::create() {
    return createObject<LayerGradient>();
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    return create(start, end, Vec2{0, -1});
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& direction) {
    LayerGradient* layer = createObject<LayerGradient>();
    if (layer && !layer->initWithColor(start, end, direction)) {
        return nullptr;
    }
    return layer;
}

bool LayerGradient::init() {
    return initWithColor(Color4B{0, 0, 0, 255}, Color4B{0, 0, 0, 255}, Vec2{0, -1});
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& direction) {
    if (!Layer::init()) {
        return false;
    }
    _startColor = start.rgb();
    _endColor = end.rgb();
    _startOpacity = start.a;
    _endOpacity = end.a;
    setVector(direction);
    return true;
}

void LayerGradient::setVector(const Vec2& direction) {
    // An ignored vector leaves the previous one in place, so colorAt always has a direction to
    // normalise.
    if (direction.lengthSquared() > 0.0f) {
        _vector = direction;
    }
}

Color4B LayerGradient::colorAt(const Vec2& point) const {
    const Size s = getContentSize();
    const Vec2 u = _vector.getNormalized();
    // Project onto the direction: 0 at the corner furthest against it, 1 at the corner furthest along.
    const float half = 0.5f * (std::fabs(u.x) * s.width + std::fabs(u.y) * s.height);
    const Vec2 centre{s.width * 0.5f, s.height * 0.5f};
    // For a 100 × 200 layer and vector (0, -1), half is 100: the top edge gives 0.5 - 100/200 = 0
    // and the bottom edge 1. Points outside the layer are clamped to the end colours, and a layer
    // of no size takes the start colour.
    const float t =
        half > 0.0f ? std::clamp(0.5f + (point - centre).dot(u) / (2.0f * half), 0.0f, 1.0f) : 0.0f;
    // Since t stays within 0 and 1, the result lies between a and b and fits a byte. Halves round
    // up: 0 to 255 at t = 0.5 is 127.5, stored as 128.
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(
            std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
    };
    return {mix(_startColor.r, _endColor.r), mix(_startColor.g, _endColor.g), mix(_startColor.b, _endColor.b),
            mix(_startOpacity, _endOpacity)};
}

void LayerGradient::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (color.a == 0) {
        return;
    }
    const Size s = getContentSize();
    const Vec2 local[4] = {{0, 0}, {s.width, 0}, {0, s.height}, {s.width, s.height}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const Color4B c = colorAt(local[i]);
        const Vec2 world = transform.apply(local[i]);
        // The products are computed as int, so they cannot overflow a byte before the division,
        // which rounds down: 200 × 128 / 255 gives 100, and a factor of 255 changes nothing.
        quad[i] = Vertex{
            world.x, world.y, 0, 0,
            Color4B{static_cast<uint8_t>(c.r * color.r / 255), static_cast<uint8_t>(c.g * color.g / 255),
                    static_cast<uint8_t>(c.b * color.b / 255), static_cast<uint8_t>(c.a * color.a / 255)}};
    }
    renderer.drawQuad(nullptr, BlendMode::Alpha, quad);
}

} // namespace engine

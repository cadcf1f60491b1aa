#pragma once

#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"

#include <cstdint>

namespace engine {

/// A layer shaded from a start colour to an end colour along a direction vector (the start at the
/// corner the vector points away from). Each end has its own opacity, times the node's opacity.
class LayerGradient : public Layer {
public:
    static LayerGradient* create();
    /// Top to bottom: the vector (0, -1).
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& direction);
    LayerGradient();
    bool init() override;
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& direction);

    void setStartColor(const Color3B& color) { _startColor = color; }
    void setEndColor(const Color3B& color) { _endColor = color; }
    void setStartOpacity(uint8_t opacity) { _startOpacity = opacity; }
    void setEndOpacity(uint8_t opacity) { _endOpacity = opacity; }
    /// A zero vector is ignored.
    void setVector(const Vec2& direction);
    const Color3B& getStartColor() const { return _startColor; }
    const Color3B& getEndColor() const { return _endColor; }
    uint8_t getStartOpacity() const { return _startOpacity; }
    uint8_t getEndOpacity() const { return _endOpacity; }
    const Vec2& getVector() const { return _vector; }

    /// Colour and opacity at a point of the layer (node space), before the node's own colour and opacity.
    Color4B colorAt(const Vec2& point) const;
    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    Color3B _startColor{0, 0, 0};
    Color3B _endColor{0, 0, 0};
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _vector{0, -1};
};

} // namespace engine

#pragma once

#include "engine/base/Color4B.h"
#include "engine/scene/Layer.h"

namespace engine {

/// A layer filled with one colour; its opacity is the node opacity.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    /// Design-area sized.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    LayerColor();
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;
};

} // namespace engine

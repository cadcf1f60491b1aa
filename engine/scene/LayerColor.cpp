/*
 * Fills a rectangle with one colour, kept as the node's own colour and opacity, so changing those
 * recolours the layer. Both shorter initialisers end in the one that takes a size, and draw()
 * emits a single untextured quad.
 */
#include "engine/scene/LayerColor.h"

#include "engine/base/Create.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Stage.h"

namespace engine {

LayerColor::LayerColor() = default;

LayerColor* LayerColor::create() {
    return createObject<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    LayerColor* layer = createObject<LayerColor>();
    if (layer) {
        layer->initWithColor(color);
    }
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    LayerColor* layer = createObject<LayerColor>();
    if (layer) {
        layer->initWithColor(color, width, height);
    }
    return layer;
}

bool LayerColor::init() {
    // Fully transparent, so draw() emits nothing until an opacity is set.
    return initWithColor(Color4B{0, 0, 0, 0});
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size size = getStage()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a virtual init() would come back here without end.
    if (!Layer::init()) {
        return false;
    }
    setColor(color.rgb());
    setOpacity(color.a);
    // Has to follow Layer::init(), which sets the stage's size.
    setContentSize(Size{width, height});
    return true;
}

// `color` arrives with the node's own colour and opacity already multiplied in by visit().
void LayerColor::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (color.a == 0) {
        return;
    }
    const Size s = getContentSize();
    const Vec2 corners[4] = {transform.apply(Vec2{0, 0}), transform.apply(Vec2{s.width, 0}),
                             transform.apply(Vec2{0, s.height}), transform.apply(Vec2{s.width, s.height})};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex{corners[i].x, corners[i].y, 0, 0, color};
    }
    renderer.drawQuad(nullptr, BlendMode::Alpha, quad);
}

} // namespace engine

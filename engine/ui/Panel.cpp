/*
 * Gives a container a background in one of two ways: a flat quad issued by draw, or a nine-slice
 * child kept at the panel's size. draw acts for the solid type alone, because the image is a node
 * that draws itself. Size changes reach the image through onContentSizeChanged.
 */
#include "engine/ui/Panel.h"

#include "engine/base/Create.h"
#include "engine/scene/Renderer.h"
#include "engine/ui/Scale9Sprite.h"

#include <climits>

namespace engine::ui {

namespace {
// The background image stays behind every child the panel is given.
constexpr int backgroundZ = INT_MIN;
} // namespace

Panel* Panel::create() {
    return createObject<Panel>();
}

Panel::Panel() = default;

bool Panel::init() {
    if (!Widget::init()) {
        return false;
    }
    setAnchorPoint({0.0f, 0.0f});
    return true;
}

void Panel::setBackgroundColor(const Color3B& color) {
    _backgroundColor = color;
    _backgroundType = BackgroundType::Solid;
}

// The old image goes before the new frame is looked up, so a failed call leaves no image. The type
// then falls back to None only if it was Image; a solid background stays selected.
bool Panel::setBackgroundImage(const std::string& spriteFrameName) {
    if (_backgroundImage) {
        removeChild(_backgroundImage);
        _backgroundImage = nullptr;
    }
    Scale9Sprite* image = Scale9Sprite::create(spriteFrameName);
    if (!image) {
        if (_backgroundType == BackgroundType::Image) {
            _backgroundType = BackgroundType::None;
        }
        return false;
    }
    image->setAnchorPoint({0.5f, 0.5f});
    image->setContentSize(getContentSize());
    image->setPosition(getContentSize().width * 0.5f, getContentSize().height * 0.5f);
    addChild(image, backgroundZ);
    _backgroundImage = image;
    _backgroundType = BackgroundType::Image;
    return true;
}

void Panel::setBackgroundImageColor(const Color3B& color) {
    if (_backgroundImage) {
        _backgroundImage->setColor(color);
    }
}

// The image is anchored at its centre, so a new size also moves it: a panel of 200 by 100 puts it
// at (100, 50).
void Panel::onContentSizeChanged() {
    if (_backgroundImage) {
        _backgroundImage->setContentSize(getContentSize());
        _backgroundImage->setPosition(getContentSize().width * 0.5f, getContentSize().height * 0.5f);
    }
}

void Panel::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (_backgroundType != BackgroundType::Solid) {
        return;
    }
    const Size& size = getContentSize();
    // The opacity is scaled by the alpha passed in: 128 with 128 gives 16384 / 255 = 64, the
    // fraction dropped, while 255 leaves the other factor unchanged.
    const uint8_t alpha = static_cast<uint8_t>(unsigned(color.a) * _backgroundOpacity / 255);
    if (alpha == 0 || size.width <= 0 || size.height <= 0) {
        return;
    }
    // The colour passed in tints the background channel by channel, with the same scaling as the
    // alpha.
    const Color4B fill{static_cast<uint8_t>(unsigned(_backgroundColor.r) * color.r / 255),
                       static_cast<uint8_t>(unsigned(_backgroundColor.g) * color.g / 255),
                       static_cast<uint8_t>(unsigned(_backgroundColor.b) * color.b / 255), alpha};
    const Vec2 corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 world = transform.apply(corners[i]);
        quad[i] = Vertex{world.x, world.y, 0.0f, 0.0f, fill};
    }
    renderer.drawQuad(nullptr, BlendMode::Alpha, quad);
}

} // namespace engine::ui

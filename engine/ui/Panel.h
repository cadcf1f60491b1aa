#pragma once

#include "engine/base/Color3B.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class Sprite;
}

namespace engine::ui {

class Scale9Sprite;

/// A rectangular container: no background, a solid colour with its own opacity, or a nine-slice
/// image stretched to the panel's size. It takes no touches unless enabled. The anchor starts at
/// the bottom-left corner.
class Panel : public Widget {
public:
    enum class BackgroundType { None, Solid, Image };

    static Panel* create();
    Panel();
    bool init() override;

    void setBackgroundType(BackgroundType type) { _backgroundType = type; }
    BackgroundType getBackgroundType() const { return _backgroundType; }
    /// Selects the solid background.
    void setBackgroundColor(const Color3B& color);
    const Color3B& getBackgroundColor() const { return _backgroundColor; }
    void setBackgroundColorOpacity(uint8_t opacity) { _backgroundOpacity = opacity; }
    uint8_t getBackgroundColorOpacity() const { return _backgroundOpacity; }

    /// Selects a nine-slice background from a sprite frame of the cache; false (and no image)
    /// when the frame is unknown.
    bool setBackgroundImage(const std::string& spriteFrameName);
    /// The background image node, or nullptr.
    Scale9Sprite* getBackgroundImage() const { return _backgroundImage; }
    /// Tints the background image.
    void setBackgroundImageColor(const Color3B& color);

    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

protected:
    void onContentSizeChanged() override;

private:
    BackgroundType _backgroundType = BackgroundType::None;
    Color3B _backgroundColor = Color3B::white();
    uint8_t _backgroundOpacity = 255;
    Scale9Sprite* _backgroundImage = nullptr;
};

} // namespace engine::ui

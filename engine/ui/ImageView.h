#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class Sprite;
}

namespace engine::ui {

class Scale9Sprite;

/// An image as a widget: a sprite frame of the cache or an image file, at its own size, or
/// stretched in nine patches to a chosen size.
class ImageView : public Widget {
public:
    enum class Source { SpriteFrame, File };

    /// nullptr (reported once) when the frame or file is unknown.
    static ImageView* create(const std::string& name, Source source = Source::SpriteFrame);
    ImageView();
    bool init(const std::string& name, Source source);

    /// Draws the image in nine patches stretched to `size` (sprite frames only); false for a file.
    bool setScale9Size(const Size& size);
    Sprite* getSprite() const { return _sprite; }
    Scale9Sprite* getScale9Sprite() const { return _scale9; }

private:
    std::string _name;
    Source _source = Source::SpriteFrame;
    Sprite* _sprite = nullptr;
    Scale9Sprite* _scale9 = nullptr;
};

} // namespace engine::ui

/*
 * Shows one image as a widget, taken from the sprite frame cache or from a file. The plain sprite
 * is a centred child that gives the widget its first size. A successful setScale9Size() hides that
 * sprite and shows a nine-slice child built from the same frame.
 */
#include "engine/ui/ImageView.h"

#include "engine/base/Create.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"

#include <new>

namespace engine::ui {

ImageView* ImageView::create(const std::string& name, Source source) {
    return createObject<ImageView>(name, source);
}

ImageView::ImageView() = default;

bool ImageView::init(const std::string& name, Source source) {
    if (!Widget::init()) {
        return false;
    }
    _name = name;
    _source = source;
    if (source == Source::SpriteFrame && !SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        return false;
    }
    _sprite = source == Source::File ? Sprite::create(name) : Sprite::createWithSpriteFrameName(name);
    if (!_sprite || !_sprite->getTexture()) {
        return false;
    }
    // The picture is drawn by a child, so tint and opacity set on the widget have to be passed
    // down to it.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setContentSize(_sprite->getContentSize());
    _sprite->setAnchorPoint({0.5f, 0.5f});
    _sprite->setNormalizedPosition({0.5f, 0.5f});
    addChild(_sprite);
    return true;
}

bool ImageView::setScale9Size(const Size& size) {
    if (_source != Source::SpriteFrame) {
        return false;
    }
    // The nine-slice child is made on the first call; later calls only resize it.
    if (!_scale9) {
        _scale9 = Scale9Sprite::createWithSpriteFrame(_sprite->getSpriteFrame());
        if (!_scale9) {
            return false;
        }
        _scale9->setNormalizedPosition({0.5f, 0.5f});
        addChild(_scale9);
        _sprite->setVisible(false);
    }
    _scale9->setContentSize(size);
    setContentSize(size);
    return true;
}

} // namespace engine::ui

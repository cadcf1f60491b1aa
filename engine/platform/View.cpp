/*
 * Maps between window pixels and the design area the game lays out in. Changes to frame size,
 * design size or policy end in updateScale(), which derives the scales and viewport that
 * windowToDesign() then inverts.
 */
#include "engine/platform/View.h"

#include "engine/base/Create.h"

#include <algorithm>

namespace engine {

namespace {
ContextAttributes contextAttributes;
}

View::View() = default;

View* View::create(const std::string& name, const Size& frameSize) {
    return createObject<View>(name, frameSize);
}

// Both sizes must be positive, because updateScale() divides by the design size and
// windowToDesign() by the scales. The setters keep this rule by ignoring bad sizes.
bool View::init(const std::string& name, const Size& frameSize) {
    if (frameSize.width <= 0.0f || frameSize.height <= 0.0f) {
        return false;
    }
    _name = name;
    _frameSize = frameSize;
    _designSize = frameSize;
    updateScale();
    return true;
}

void View::setFrameSize(const Size& frameSize) {
    if (frameSize.width <= 0.0f || frameSize.height <= 0.0f) {
        return;
    }
    _frameSize = frameSize;
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0.0f || height <= 0.0f) {
        return;
    }
    _designSize = Size{width, height};
    _policy = policy;
    updateScale();
}

// Example for ShowAll: a 1000x500 frame with a 200x200 design gives scales 5 and 2.5, so 2.5 is
// used and the viewport is 500x500 at (250, 0). ExactFit would keep both scales and fill the
// frame.
void View::updateScale() {
    _scaleX = _frameSize.width / _designSize.width;
    _scaleY = _frameSize.height / _designSize.height;
    if (_policy == ResolutionPolicy::ShowAll) {
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
    }
    const float w = _designSize.width * _scaleX, h = _designSize.height * _scaleY;
    _viewport = Rect{(_frameSize.width - w) * 0.5f, (_frameSize.height - h) * 0.5f, w, h};
}

Size View::getVisibleSize() const {
    return _designSize;
}

Vec2 View::getVisibleOrigin() const {
    return {};
}

// Takes off the border, undoes the scale, then flips y. In the example of updateScale(), pixel
// (250, 0) becomes design point (0, 200), the top-left corner.
Vec2 View::windowToDesign(const Vec2& pixel) const {
    const float x = (pixel.x - _viewport.origin.x) / _scaleX;
    const float yFromTop = (pixel.y - _viewport.origin.y) / _scaleY;
    return {x, _designSize.height - yFromTop};
}

void View::setContextAttributes(const ContextAttributes& attributes) {
    contextAttributes = attributes;
}

const ContextAttributes& View::getContextAttributes() {
    return contextAttributes;
}

} // namespace engine

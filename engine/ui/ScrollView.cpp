/*
 * Scrolls by moving one container node and keeping its position between two ends worked out from
 * the view and container sizes. Direct moves, container size changes and drags without bounce go
 * through setContentOffset(), which clamps; bouncing drags and the spring after release go to
 * placeContainer() themselves. Both paths end in onScrolled(), where a subclass can follow the
 * offset. The container is created in init(), so the offset and size methods need a successful
 * init() first.
 */
#include "engine/ui/ScrollView.h"

#include "engine/actions/ActionFloat.h"
#include "engine/base/Create.h"
#include "engine/base/RefPtr.h"
#include "engine/events/Touch.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::ui {

namespace {
// Lets setContentOffset() find a running spring and stop it; otherwise the spring's next step
// would overwrite the new offset.
constexpr int bounceActionTag = 0x5c011;
} // namespace

ScrollView* ScrollView::create(const Size& viewSize) {
    return createObject<ScrollView>(viewSize);
}

ScrollView::ScrollView() = default;

bool ScrollView::init(const Size& viewSize) {
    if (!Widget::init()) {
        return false;
    }
    setAnchorPoint({0.0f, 0.0f});
    setContentSize(viewSize);
    setClippingEnabled(true);
    _container = Node::create();
    if (!_container) {
        return false;
    }
    addChild(_container);
    setTouchEnabled(true);
    // Needs the container and the view size in place. It already reaches the virtual onScrolled(),
    // so an override can run before the subclass's own init has finished.
    setContainerSize(viewSize);
    return true;
}

void ScrollView::setContainerSize(const Size& size) {
    _container->setContentSize(size);
    // Setting the same offset again clamps it to the ends of the new size.
    setContentOffset(getContentOffset());
}

Vec2 ScrollView::getContentOffset() const {
    return _container->getPosition();
}

Vec2 ScrollView::getMinOffset() const {
    const Size& view = getContentSize();
    const Size& content = _container->getContentSize();
    // In a view 300 high, content of 1000 gives y from -700 to 0, while content of 100 gives 200
    // at both ends and cannot move. The low end never exceeds the high one, as std::clamp
    // requires.
    return {std::min(0.0f, view.width - content.width), view.height - content.height};
}

Vec2 ScrollView::getMaxOffset() const {
    const Size& view = getContentSize();
    const Size& content = _container->getContentSize();
    return {0.0f, std::max(0.0f, view.height - content.height)};
}

Vec2 ScrollView::clampedOffset(const Vec2& offset, float slack) const {
    const Vec2 low = getMinOffset(), high = getMaxOffset();
    return {std::clamp(offset.x, low.x - slack, high.x + slack),
            std::clamp(offset.y, low.y - slack, high.y + slack)};
}

void ScrollView::placeContainer(const Vec2& offset) {
    _container->setPosition(offset);
    onScrolled();
}

void ScrollView::setContentOffset(const Vec2& offset) {
    _container->stopActionByTag(bounceActionTag);
    placeContainer(clampedOffset(offset, 0.0f));
}

bool ScrollView::onTouchBegan(Touch* touch) {
    _dragging = false;
    return Widget::onTouchBegan(touch);
}

void ScrollView::onTouchMoved(Touch* touch) {
    const Vec2 fromStart = touch->getLocation() - touch->getStartLocation();
    // The distance counts from the start of the touch, so small moves add up. Once set, the flag
    // stays for the rest of the touch, even if the finger comes back.
    if (!_dragging && std::hypot(fromStart.x, fromStart.y) > dragThreshold) {
        _dragging = true;
    }
    if (_dragging) {
        Vec2 delta = touch->getDelta();
        if (_direction == Direction::Vertical) {
            delta.x = 0.0f;
        } else if (_direction == Direction::Horizontal) {
            delta.y = 0.0f;
        }
        if (_bounce) {
            // Past an end the list follows the finger at half speed, up to a quarter view.
            const Vec2 target = getContentOffset() + delta;
            const Vec2 inside = clampedOffset(target, 0.0f);
            const Vec2 eased = inside + (target - inside) * 0.5f;
            placeContainer(clampedOffset(eased, getViewSize().height * 0.25f));
        } else {
            setContentOffset(getContentOffset() + delta);
        }
    }
    Widget::onTouchMoved(touch);
}

void ScrollView::onTouchEnded(Touch* touch) {
    // Must be read before the flag is cleared below.
    const bool tap = !_dragging && hitTest(touch->getLocation());
    _dragging = false;
    const Vec2 from = getContentOffset(), to = clampedOffset(from, 0.0f);
    if (from != to) {
        // The steps use placeContainer() because setContentOffset() would clamp the first one to
        // the end and stop the spring. From y 60 to 0, t = 0.5 gives 30.
        RefPtr<Action> spring(ActionFloat::create(bounceSeconds, 0.0f, 1.0f, [this, from, to](float t) {
            placeContainer(from + (to - from) * t);
        }));
        spring->setTag(bounceActionTag);
        _container->runAction(spring.get());
    }
    Widget::onTouchEnded(touch);
    if (tap) {
        onTap(touch->getLocation());
    }
}

} // namespace engine::ui

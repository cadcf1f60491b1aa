#include "engine/ui/ScrollView.h"

#include "engine/events/Touch.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::ui {

ScrollView* ScrollView::create(const Size& viewSize) {
    auto* view = new (std::nothrow) ScrollView();
    if (!view) {
        return nullptr;
    }
    if (!view->init(viewSize)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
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
    setContainerSize(viewSize);
    return true;
}

void ScrollView::setContainerSize(const Size& size) {
    _container->setContentSize(size);
    setContentOffset(getContentOffset());
}

Vec2 ScrollView::getContentOffset() const { return _container->getPosition(); }

Vec2 ScrollView::getMinOffset() const {
    const Size& view = getContentSize();
    const Size& content = _container->getContentSize();
    return {std::min(0.0f, view.width - content.width), view.height - content.height};
}

Vec2 ScrollView::getMaxOffset() const {
    const Size& view = getContentSize();
    const Size& content = _container->getContentSize();
    return {0.0f, std::max(0.0f, view.height - content.height)};
}

void ScrollView::setContentOffset(const Vec2& offset) {
    const Vec2 low = getMinOffset(), high = getMaxOffset();
    const Vec2 clamped{std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
    _container->setPosition(clamped);
    onScrolled();
}

bool ScrollView::onTouchBegan(Touch* touch) {
    _dragging = false;
    return Widget::onTouchBegan(touch);
}

void ScrollView::onTouchMoved(Touch* touch) {
    const Vec2 fromStart = touch->getLocation() - touch->getStartLocation();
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
        setContentOffset(getContentOffset() + delta);
    }
    Widget::onTouchMoved(touch);
}

void ScrollView::onTouchEnded(Touch* touch) {
    const bool tap = !_dragging && hitTest(touch->getLocation());
    _dragging = false;
    Widget::onTouchEnded(touch);
    if (tap) {
        onTap(touch->getLocation());
    }
}

} // namespace engine::ui

/*
 * Turns touches from the event dispatcher into callback reports and a pressed look. Enabling touch
 * registers a listener whose lambdas forward to the four onTouch methods; onTouchBegan() decides
 * whether the widget takes the touch. `_pressed` and `_inside` together make up the highlight, so
 * updatePressedLook() runs after they change and before the callback is told.
 */
#include "engine/ui/Widget.h"

#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/scene/Stage.h"

namespace engine::ui {

Widget* Widget::create() {
    return createObject<Widget>();
}

Widget::Widget() = default;

// The listener's lambdas hold a raw `this`, so it must leave the dispatcher before the widget is
// gone.
Widget::~Widget() {
    if (_listener) {
        Stage::getDefault()->getEventDispatcher()->removeEventListener(_listener.get());
    }
}

bool Widget::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Widget::setTouchEnabled(bool enabled) {
    // Without this return a second enable would register another listener and lose track of the
    // first.
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    EventDispatcher* dispatcher = getStage()->getEventDispatcher();
    if (!enabled) {
        if (_listener) {
            dispatcher->removeEventListener(_listener.get());
            _listener = nullptr;
        }
        // Disabling in the middle of a touch drops the highlight but reports nothing to the
        // callback.
        _pressed = false;
        updatePressedLook();
        return;
    }
    RefPtr<EventListenerTouchOneByOne> listener(EventListenerTouchOneByOne::create());
    listener->setSwallowTouches(_swallowTouches);
    listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    listener->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    listener->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener.get(), this);
    _listener = listener;
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_listener) {
        _listener->setSwallowTouches(swallow);
    }
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Testing in the widget's own space makes the rectangle follow its position, scale and
    // rotation.
    const Vec2 local = convertToNodeSpace(worldPoint);
    const Size& size = getContentSize();
    return Rect(0, 0, size.width, size.height).containsPoint(local);
}

// Starts at the parent, so the widget's own clipping flag plays no part. Ancestors that are not
// widgets are passed over, and a clipping one answers through its virtual hitTest().
bool Widget::insideClippingAncestors(const Vec2& worldPoint) const {
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* widget = dynamic_cast<Widget*>(node);
        if (widget && widget->isClippingEnabled() && !widget->hitTest(worldPoint)) {
            return false;
        }
    }
    return true;
}

// The guard matters: pressing twice would save the darkened colour as the original. A channel of
// 255 becomes 170, and one of 200 becomes 200 * 170 / 255 = 133.
void PressedLook::press(Node* node) {
    if (_node || !node) {
        return;
    }
    _node = node;
    _color = node->getColor();
    _cascade = node->isCascadeColorEnabled();
    node->setCascadeColorEnabled(true);
    node->setColor(Color3B{static_cast<uint8_t>(_color.r * shade / 255), static_cast<uint8_t>(_color.g * shade / 255),
                           static_cast<uint8_t>(_color.b * shade / 255)});
}

void PressedLook::release() {
    if (!_node) {
        return;
    }
    Node* node = _node;
    _node = nullptr;
    // Overwrites whatever colour the node was given while pressed; a lasting change has to come
    // after release().
    node->setColor(_color);
    node->setCascadeColorEnabled(_cascade);
}

void Widget::setPressedLookEnabled(bool enabled) {
    _pressedLookEnabled = enabled;
    updatePressedLook();
}

// Can be called after any state change, since press() and release() both ignore a repeat.
void Widget::updatePressedLook() {
    if (_pressedLookEnabled && _callback && isHighlighted()) {
        _look.press(this);
    } else {
        _look.release();
    }
}

bool Widget::onTouchBegan(Touch* touch) {
    const Vec2 at = touch->getLocation();
    if (!_touchEnabled || !isVisibleInHierarchy() || !hitTest(at) || !insideClippingAncestors(at)) {
        return false;
    }
    _pressed = true;
    _inside = true;
    updatePressedLook();
    report(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(Touch* touch) {
    // Moves are reported even with the finger outside; only the highlight follows `_inside`, so
    // sliding back in darkens the widget again.
    _inside = hitTest(touch->getLocation());
    updatePressedLook();
    report(TouchEventType::Moved);
}

void Widget::onTouchEnded(Touch* touch) {
    // Judged by the lifting point itself, not by the last move.
    const bool inside = hitTest(touch->getLocation());
    _pressed = false;
    // The look goes before the callback, which may change the widget's colour for good.
    updatePressedLook();
    report(inside ? TouchEventType::Ended : TouchEventType::Canceled);
}

void Widget::onTouchCancelled(Touch*) {
    _pressed = false;
    updatePressedLook();
    report(TouchEventType::Canceled);
}

void Widget::report(TouchEventType type) {
    if (!_callback) {
        return;
    }
    // The callback may remove this widget (a close button removing its popup).
    RefPtr<Widget> keep(this);
    // Called through a copy, so the running function survives if it installs a new callback on
    // this widget.
    TouchCallback callback = _callback;
    callback(this, type);
}

} // namespace engine::ui

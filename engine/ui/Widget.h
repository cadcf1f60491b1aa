#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"

#include <functional>

namespace engine {
class EventListenerTouchOneByOne;
class Touch;
} // namespace engine

namespace engine::ui {

/// Base of the touchable UI elements. A widget takes a touch only while it is touch-enabled, it
/// and all its ancestors are visible, the touch starts inside its content rectangle (and inside
/// every clipping ancestor). It then reports began, moved and ended/cancelled to its callback:
/// "ended" only when the finger is lifted inside it, "cancelled" otherwise. A touch it takes is
/// swallowed, so widgets behind it do not see it.
///
/// A widget that answers touches (it has a callback) looks pressed while the finger is down on it:
/// it and its children are drawn darker, and its own colour comes back when the finger leaves or
/// lifts. `PressedLook` does the same for other touchable things (table cells).
class PressedLook {
public:
    /// Brightness of a pressed control, of 255.
    static constexpr uint8_t shade = 170;
    /// Darkens `node` and its children; nothing when it already looks pressed.
    void press(Node* node);
    /// Gives the node back the colour and cascading it had before press().
    void release();
    bool isPressed() const { return _node != nullptr; }
    Node* node() const { return _node; }

private:
    // Not owning: the widget itself, or a cell its table keeps.
    Node* _node = nullptr;
    Color3B _color;
    bool _cascade = false;
};

class Widget : public Node {
public:
    enum class TouchEventType { Began, Moved, Ended, Canceled };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    static Widget* create();
    Widget();
    ~Widget() override;
    bool init() override;

    /// Off by default; enabling registers the widget's touch listener, bound to the widget.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    void addTouchEventListener(TouchCallback callback) { _callback = std::move(callback); }

    /// A world point inside the content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    /// Children outside a clipping widget take no touches there.
    void setClippingEnabled(bool enabled) { _clipping = enabled; }
    bool isClippingEnabled() const { return _clipping; }
    /// A touch is down on the widget and the finger is inside it.
    bool isHighlighted() const { return _pressed && _inside; }
    /// On by default: a highlighted widget with a callback looks pressed (see PressedLook).
    void setPressedLookEnabled(bool enabled);
    bool isPressedLookEnabled() const { return _pressedLookEnabled; }
    bool looksPressed() const { return _look.isPressed(); }

protected:
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    void report(TouchEventType type);
    bool insideClippingAncestors(const Vec2& worldPoint) const;
    void updatePressedLook();

private:
    RefPtr<EventListenerTouchOneByOne> _listener;
    TouchCallback _callback;
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _clipping = false;
    bool _pressed = false;
    bool _inside = false;
    bool _pressedLookEnabled = true;
    PressedLook _look;
};

} // namespace engine::ui

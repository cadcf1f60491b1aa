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

protected:
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    void report(TouchEventType type);
    bool insideClippingAncestors(const Vec2& worldPoint) const;

private:
    RefPtr<EventListenerTouchOneByOne> _listener;
    TouchCallback _callback;
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _clipping = false;
    bool _pressed = false;
    bool _inside = false;
};

} // namespace engine::ui

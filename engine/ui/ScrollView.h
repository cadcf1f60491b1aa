#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

/// A view onto a larger container that the finger drags. The offset is the container's
/// position inside the view and stays within the ends, unless bouncing is on: then a drag may
/// pull past an end by a quarter of the view (at half speed) and the list springs back in
/// bounceSeconds when released. A touch that moves
/// less than dragThreshold points from where it started is a tap, not a drag. Takes touches
/// from the start; children outside the view take none.
class ScrollView : public Widget {
public:
    enum class Direction { Vertical, Horizontal, Both };
    static constexpr float dragThreshold = 10.0f;
    static constexpr float bounceSeconds = 0.2f;

    static ScrollView* create(const Size& viewSize);
    ScrollView();
    bool init(const Size& viewSize);

    void setDirection(Direction direction) { _direction = direction; }
    /// Off by default.
    void setBounceEnabled(bool enabled) { _bounce = enabled; }
    bool isBounceEnabled() const { return _bounce; }
    Direction getDirection() const { return _direction; }
    void setViewSize(const Size& size) { setContentSize(size); }
    const Size& getViewSize() const { return getContentSize(); }

    /// The node that scrolls; put the scrolled content in it.
    Node* getContainer() const { return _container; }
    void setContainerSize(const Size& size);
    /// Clamped to [getMinOffset(), getMaxOffset()].
    void setContentOffset(const Vec2& offset);
    Vec2 getContentOffset() const;
    /// When the container is smaller than the view, its top stays at the view's top.
    Vec2 getMinOffset() const;
    Vec2 getMaxOffset() const;
    bool isDragging() const { return _dragging; }

protected:
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    /// After every change of the offset.
    virtual void onScrolled() {}
    /// A touch that began and ended inside the view without dragging.
    virtual void onTap(const Vec2& worldPoint) {}

private:
    Node* _container = nullptr;
    Direction _direction = Direction::Vertical;
    void placeContainer(const Vec2& offset);
    Vec2 clampedOffset(const Vec2& offset, float slack) const;

    bool _dragging = false;
    bool _bounce = false;
};

} // namespace engine::ui

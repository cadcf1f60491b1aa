#pragma once

#include "engine/events/EventListener.h"

#include <functional>
#include <set>

namespace engine {

class Event;
class Touch;

/// Single-touch listener: it receives moved/ended/cancelled only for touches whose began it
/// claimed by returning true. A swallowing listener keeps a claimed touch from listeners after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    EventListenerTouchOneByOne();
    bool init() { return true; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }
    bool hasClaimed(int touchId) const { return _claimed.count(touchId) != 0; }

    EventListenerTouchOneByOne* clone() const override;

private:
    friend class EventDispatcher;
    bool _swallow = false;
    std::set<int> _claimed;
};

} // namespace engine

/*
 * Creates and clones the single-touch listener. A clone takes the four callbacks and the swallow
 * flag but not the set of claimed touch ids, so it starts with no touch claimed.
 */
#include "engine/events/EventListenerTouchOneByOne.h"

#include "engine/base/Create.h"

namespace engine {

EventListenerTouchOneByOne::EventListenerTouchOneByOne() : EventListener(Kind::TouchOneByOne) {}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createObject<EventListenerTouchOneByOne>();
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    auto* copy = create();
    if (copy) {
        copy->onTouchBegan = onTouchBegan;
        copy->onTouchMoved = onTouchMoved;
        copy->onTouchEnded = onTouchEnded;
        copy->onTouchCancelled = onTouchCancelled;
        copy->_swallow = _swallow;
    }
    return copy;
}

} // namespace engine

/*
 * Builds the listener under the PhysicsContact kind and clones it by creating a fresh one and
 * copying its single callback; a failed create makes clone return null.
 */
#include "engine/events/EventListenerPhysicsContact.h"

#include "engine/base/Create.h"

namespace engine {

EventListenerPhysicsContact::EventListenerPhysicsContact() : EventListener(Kind::PhysicsContact) {}

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
    return createObject<EventListenerPhysicsContact>();
}

EventListenerPhysicsContact* EventListenerPhysicsContact::clone() const {
    auto* copy = create();
    if (copy) {
        copy->onContactBegin = onContactBegin;
    }
    return copy;
}

} // namespace engine

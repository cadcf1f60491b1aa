#pragma once

#include "engine/events/EventListener.h"

#include <functional>

namespace engine {

class PhysicsContact;

/// Hears the start of contacts reported by the physics world.
class EventListenerPhysicsContact : public EventListener {
public:
    static EventListenerPhysicsContact* create();
    EventListenerPhysicsContact();
    bool init() { return true; }

    /// The return value is kept for callers that want to veto a contact; contact detection only
    /// reports, so it changes nothing else.
    std::function<bool(PhysicsContact&)> onContactBegin;

    EventListenerPhysicsContact* clone() const override;
};

} // namespace engine

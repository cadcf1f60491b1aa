/*
 * Sets up custom listeners through create and init, where init does the checking and stores the
 * name and the callback.
 */
#include "engine/events/EventListenerCustom.h"

#include "engine/base/Create.h"

namespace engine {

EventListenerCustom::EventListenerCustom() : EventListener(Kind::Custom) {}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    return createObject<EventListenerCustom>(eventName, std::move(callback));
}

bool EventListenerCustom::init(const std::string& eventName, std::function<void(EventCustom*)> callback) {
    // Refused before anything is stored, so a failed init leaves both members as they were.
    if (eventName.empty() || !callback) {
        return false;
    }
    _eventName = eventName;
    _callback = std::move(callback);
    return true;
}

EventListenerCustom* EventListenerCustom::clone() const {
    // Copies only the name and the callback: the new listener starts enabled and without a node or
    // priority.
    return create(_eventName, _callback);
}

} // namespace engine

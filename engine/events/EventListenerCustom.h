/*
 * Pairs an event name with a callback; the dispatcher picks listeners by comparing the name and
 * then calls the callback itself.
 */
#pragma once

#include "engine/events/EventListener.h"

#include <functional>
#include <string>

namespace engine {

class EventCustom;

/// Hears the custom events of one name.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);
    EventListenerCustom();
    // False for an empty name or an empty callback.
    bool init(const std::string& eventName, std::function<void(EventCustom*)> callback);

    const std::string& getEventName() const { return _eventName; }
    EventListenerCustom* clone() const override;

private:
    // Lets dispatchEvent call _callback, which has no public access.
    friend class EventDispatcher;
    std::string _eventName;
    std::function<void(EventCustom*)> _callback;
};

} // namespace engine

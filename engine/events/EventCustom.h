#pragma once

#include "engine/events/Event.h"

#include <string>

namespace engine {

/// A named event without a fixed payload, dispatched synchronously.
class EventCustom : public Event {
public:
    explicit EventCustom(std::string name, void* userData = nullptr)
        : Event(Type::Custom), _name(std::move(name)), _userData(userData) {}
    const std::string& getEventName() const { return _name; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData;
};

} // namespace engine

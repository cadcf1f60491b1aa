/*
 * Declares a listener with two callbacks, one for key presses and one for releases; either may be
 * left empty, and clone copies both.
 */
#pragma once

#include "engine/events/EventListener.h"
#include "engine/events/KeyCode.h"

#include <functional>

namespace engine {

class Event;

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    EventListenerKeyboard();
    bool init() { return true; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    EventListenerKeyboard* clone() const override;
};

} // namespace engine

/*
 * Carries one key press or release; dispatchKey passes the same object to each listener it calls,
 * so a stop requested by one holds for the rest.
 */
#pragma once

#include "engine/events/Event.h"
#include "engine/events/KeyCode.h"

namespace engine {

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::Keyboard), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

} // namespace engine

/*
 * Creates the keyboard listener and copies it: a clone is a newly created listener that takes over
 * both callbacks, and it is null when create returns null.
 */
#include "engine/events/EventListenerKeyboard.h"

#include "engine/base/Create.h"

namespace engine {

EventListenerKeyboard::EventListenerKeyboard() : EventListener(Kind::Keyboard) {}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createObject<EventListenerKeyboard>();
}

EventListenerKeyboard* EventListenerKeyboard::clone() const {
    auto* copy = create();
    if (copy) {
        copy->onKeyPressed = onKeyPressed;
        copy->onKeyReleased = onKeyReleased;
    }
    return copy;
}

} // namespace engine

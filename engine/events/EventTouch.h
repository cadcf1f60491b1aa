/*
 * Pairs one touch with the phase it is in; the touch is a raw pointer that the event never
 * deletes.
 */
#pragma once

#include "engine/events/Event.h"

namespace engine {

class Touch;

class EventTouch : public Event {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };

    EventTouch(Phase phase, Touch* touch) : Event(Type::Touch), _phase(phase), _touch(touch) {}
    Phase getPhase() const { return _phase; }
    Touch* getTouch() const { return _touch; }

private:
    Phase _phase;
    Touch* _touch;
};

} // namespace engine

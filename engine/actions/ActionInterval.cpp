/*
 * Adds up frame times, passes the progress to update() and reports when the duration is reached.
 */
#include "engine/actions/ActionInterval.h"

#include "engine/actions/ActionTime.h"

#include <algorithm>

namespace engine {

bool ActionInterval::initWithDuration(float duration) {
    _duration = std::max(0.0f, duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt) {
    _firstTick = false;
    _elapsed += std::max(0.0f, dt);
    update(actionProgress(_elapsed, _duration));
}

bool ActionInterval::isDone() const {
    // A zero duration counts as reached at once; the flag keeps such an action from being done
    // before its first step.
    return !_firstTick && reachedDuration(_elapsed, _duration);
}

} // namespace engine

/*
 * Maps overall progress onto consecutive runs of one inner action. Starting begins the first run,
 * update finishes elapsed runs and advances the current one, and stop ends a run still open.
 * _innerRunning tells whether the inner action has a start not yet matched by a stop.
 */
#include "engine/actions/Repeat.h"

#include "engine/actions/ActionTime.h"
#include "engine/base/Create.h"

namespace engine {

Repeat* Repeat::create(ActionInterval* action, unsigned times) {
    return createObject<Repeat>(action, times);
}

bool Repeat::init(ActionInterval* action, unsigned times) {
    if (!action) {
        return false;
    }
    _inner = action;
    _times = times;
    return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat* Repeat::clone() const {
    RefPtr<ActionInterval> copy(_inner->clone());
    return finishClone(create(copy.get(), _times));
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    _innerRunning = false;
    if (_times > 0) {
        _inner->startWithTarget(target);
        _innerRunning = true;
    }
}

void Repeat::update(float t) {
    const float cycle = _inner->getDuration();
    const float time = t * _duration;
    Node* target = _target;
    // Cycle 0.5, 3 times, t = 0.8 gives time 1.2: two runs finish (local 1.2, then 0.7) and the
    // third stands at 0.2.
    while (_completed < _times) {
        if (!_innerRunning) {
            _inner->startWithTarget(target);
            _innerRunning = true;
        }
        const float local = time - static_cast<float>(_completed) * cycle;
        // At t >= 1 the remaining runs finish even if rounding leaves local below cycle.
        const bool finished = t >= 1.0f || reachedDuration(local, cycle);
        if (!finished) {
            _inner->update(actionProgress(local, cycle));
            return;
        }
        _inner->update(1.0f);
        if (!_target) {
            return;
        }
        _inner->stop();
        _innerRunning = false;
        ++_completed;
    }
}

void Repeat::stop() {
    if (_innerRunning) {
        _innerRunning = false;
        _inner->stop();
    }
    ActionInterval::stop();
}

} // namespace engine

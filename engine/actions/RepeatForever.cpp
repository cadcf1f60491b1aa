/*
 * Steps one inner action and restarts it whenever it is done, handing leftover time to the next
 * run. It has no duration of its own and derives from Action, so it cannot be a part of a
 * Sequence, Spawn or Repeat, which take ActionInterval.
 */
#include "engine/actions/RepeatForever.h"

#include "engine/base/Create.h"

#include <algorithm>

namespace engine {

namespace {
// A pathological cycle (a tiny duration against a long step) must not stall the frame.
constexpr int maxCyclesPerStep = 100000;
} // namespace

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return createObject<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action) {
    if (!action) {
        return false;
    }
    _inner = action;
    return true;
}

RepeatForever* RepeatForever::clone() const {
    RefPtr<ActionInterval> copy(_inner->clone());
    RepeatForever* result = create(copy.get());
    if (result) {
        result->setTag(getTag());
    }
    return result;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
    _innerRunning = true;
}

void RepeatForever::step(float dt) {
    Node* target = _target;
    if (!target) {
        return;
    }
    _inner->step(dt);
    // _target is rechecked since the inner step may stop this action.
    for (int cycles = 0; _target && _inner->isDone() && cycles < maxCyclesPerStep; ++cycles) {
        // Elapsed 1.2 against duration 0.5 carries 0.7 into the next run; max keeps a run that is
        // done slightly early from passing on negative time.
        const float overflow = std::max(0.0f, _inner->getElapsed() - _inner->getDuration());
        _inner->stop();
        _innerRunning = false;
        if (!_target) {
            return;
        }
        _inner->startWithTarget(target);
        _innerRunning = true;
        if (_inner->getDuration() <= 0.0f) {
            // A zero-length cycle runs once per step.
            return;
        }
        _inner->step(overflow);
    }
}

void RepeatForever::stop() {
    if (_innerRunning) {
        _innerRunning = false;
        _inner->stop();
    }
    Action::stop();
}

} // namespace engine

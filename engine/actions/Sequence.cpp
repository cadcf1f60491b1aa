/*
 * Plays parts back to back by turning overall progress into a time and comparing it with each
 * part's start offset. startWithTarget only resets the position; update starts a part when its
 * turn comes, finishes it and moves on. _currentStarted marks a part that has been started but not
 * stopped, which is what stop() must end.
 */
#include "engine/actions/Sequence.h"

#include "engine/actions/ActionTime.h"
#include "engine/base/Create.h"

#include <algorithm>

namespace engine {

Sequence* Sequence::create(const std::vector<ActionInterval*>& actions) {
    return createObject<Sequence>(actions);
}

bool Sequence::init(const std::vector<ActionInterval*>& actions) {
    if (actions.empty()) {
        return false;
    }
    float total = 0.0f;
    for (ActionInterval* action : actions) {
        if (!action) {
            return false;
        }
        _actions.emplace_back(action);
        // Offset at which this part begins: durations 1, 0.5 and 2 give 0, 1 and 1.5, with a total
        // of 3.5.
        _starts.push_back(total);
        total += action->getDuration();
    }
    return initWithDuration(total);
}

Sequence* Sequence::clone() const {
    std::vector<RefPtr<ActionInterval>> copies;
    std::vector<ActionInterval*> raw;
    for (const auto& action : _actions) {
        // Holds the copies until the new sequence has its own references.
        copies.emplace_back(action->clone());
        raw.push_back(copies.back().get());
    }
    return finishClone(create(raw));
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::update(float t) {
    const float time = t * _duration;
    Node* target = _target;
    while (_current < _actions.size()) {
        ActionInterval* part = _actions[_current].get();
        if (!_currentStarted) {
            part->startWithTarget(target);
            _currentStarted = true;
        }
        const float local = time - _starts[_current];
        // Durations 1, 0.5 and 2 at t = 0.4 give time 1.4: the first part finishes and the second
        // stands at 0.4 of 0.5. At t >= 1 the remaining parts finish despite rounding in the sums.
        const bool finished = t >= 1.0f || reachedDuration(local, part->getDuration());
        if (!finished) {
            part->update(actionProgress(local, part->getDuration()));
            return;
        }
        part->update(1.0f);
        // The part may have stopped this sequence (a callback removing the node).
        if (!_target) {
            return;
        }
        part->stop();
        ++_current;
        _currentStarted = false;
    }
}

void Sequence::stop() {
    if (_currentStarted && _current < _actions.size()) {
        _currentStarted = false;
        _actions[_current]->stop();
    }
    ActionInterval::stop();
}

} // namespace engine

/*
 * Runs parts side by side on one shared clock. Starting the spawn starts every part; update drives
 * those still running, and a part shorter than the whole is finished and stopped at its own end
 * while the others go on. _running has one flag per part and keeps update and stop from touching a
 * finished one.
 */
#include "engine/actions/Spawn.h"

#include "engine/actions/ActionTime.h"
#include "engine/base/Create.h"

#include <algorithm>

namespace engine {

Spawn* Spawn::create(const std::vector<ActionInterval*>& actions) {
    return createObject<Spawn>(actions);
}

bool Spawn::init(const std::vector<ActionInterval*>& actions) {
    if (actions.empty()) {
        return false;
    }
    float longest = 0.0f;
    for (ActionInterval* action : actions) {
        if (!action) {
            return false;
        }
        _actions.emplace_back(action);
        longest = std::max(longest, action->getDuration());
    }
    _running.assign(_actions.size(), false);
    return initWithDuration(longest);
}

Spawn* Spawn::clone() const {
    std::vector<RefPtr<ActionInterval>> copies;
    std::vector<ActionInterval*> raw;
    for (const auto& action : _actions) {
        copies.emplace_back(action->clone());
        raw.push_back(copies.back().get());
    }
    return finishClone(create(raw));
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        _actions[i]->startWithTarget(target);
        _running[i] = true;
    }
}

void Spawn::update(float t) {
    const float time = t * _duration;
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (!_running[i]) {
            continue;
        }
        ActionInterval* part = _actions[i].get();
        // With parts of 1 and 2, t = 0.75 is time 1.5: the first finishes, the second stands at
        // 1.5 of 2.
        const bool finished = t >= 1.0f || reachedDuration(time, part->getDuration());
        part->update(finished ? 1.0f : actionProgress(time, part->getDuration()));
        // The part's update may have stopped this spawn, and stop() has then ended the running
        // parts.
        if (!_target) {
            return;
        }
        if (finished) {
            // Cleared before the call so that a stop() reached from it skips this part.
            _running[i] = false;
            part->stop();
        }
    }
}

void Spawn::stop() {
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (_running[i]) {
            _running[i] = false;
            _actions[i]->stop();
        }
    }
    ActionInterval::stop();
}

} // namespace engine

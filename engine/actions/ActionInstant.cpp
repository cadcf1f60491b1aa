/*
 * Runs execute() on the first update after a start and ignores later ones until restarted.
 */
#include "engine/actions/ActionInstant.h"

namespace engine {

void ActionInstant::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _executed = false;
}

void ActionInstant::update(float t) {
    if (_executed || !_target) {
        return;
    }
    _executed = true;
    execute();
}

} // namespace engine

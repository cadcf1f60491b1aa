/*
 * Moves a node from where it stood at start to a fixed point; each update writes the whole
 * position, overwriting moves made by others.
 */
#include "engine/actions/MoveTo.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return createObject<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position) {
    _end = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const {
    return finishClone(create(_duration, _end));
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveTo::update(float t) {
    if (_target) {
        // From (10, 0) to (30, 40), t = 0.25 gives (15, 10).
        _target->setPosition(_start + (_end - _start) * t);
    }
}

} // namespace engine

/*
 * Turns a node by a signed angle, measured from its rotation at start. The angle is not reduced to
 * one turn, so 720 spins twice; each update overwrites rotation set by others.
 */
#include "engine/actions/RotateBy.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    return createObject<RotateBy>(duration, deltaDegrees);
}

bool RotateBy::init(float duration, float deltaDegrees) {
    _delta = deltaDegrees;
    return initWithDuration(duration);
}

RotateBy* RotateBy::clone() const {
    return finishClone(create(_duration, _delta));
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) {
        // From 30 by 90, t = 0.5 gives 75.
        _target->setRotation(_start + _delta * t);
    }
}

} // namespace engine

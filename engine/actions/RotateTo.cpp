/*
 * Turns a node to an angle in the shorter direction, chosen once at start. The final rotation may
 * differ from the requested angle by whole turns.
 */
#include "engine/actions/RotateTo.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

RotateTo* RotateTo::create(float duration, float degrees) {
    return createObject<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees) {
    _end = degrees;
    return initWithDuration(duration);
}

RotateTo* RotateTo::clone() const {
    return finishClone(create(_duration, _end));
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // fmod leaves a value between -360 and 360, folded here into -180..180: from 350 to 10, -340
    // becomes 20, ending at 370.
    float delta = std::fmod(_end - _start, 360.0f);
    if (delta > 180.0f) {
        delta -= 360.0f;
    } else if (delta < -180.0f) {
        delta += 360.0f;
    }
    _delta = delta;
}

void RotateTo::update(float t) {
    if (_target) {
        // A t above 1 does not overshoot.
        _target->setRotation(t >= 1.0f ? _start + _delta : _start + _delta * t);
    }
}

} // namespace engine

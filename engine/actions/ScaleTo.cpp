/*
 * Blends each scale axis linearly from its value at start to a fixed end value. Starting again, as
 * Repeat does, captures the scale anew, so a second run begins at the end value and changes
 * nothing unless something else rescaled the node.
 */
#include "engine/actions/ScaleTo.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createObject<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    _endX = scaleX;
    _endY = scaleY;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const {
    return finishClone(create(_duration, _endX, _endY));
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (_target) {
        // From 1 to 3, t = 0.25 gives 1.5.
        _target->setScale(_startX + (_endX - _startX) * t, _startY + (_endY - _startY) * t);
    }
}

} // namespace engine

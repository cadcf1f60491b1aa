/*
 * Scales a node relative to the scale it has at start, with a separate factor per axis. Since the
 * end value is computed from the start value, an axis at 0 stays at 0, and a negative factor
 * passes through 0 and changes the sign.
 */
#include "engine/actions/ScaleBy.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

ScaleBy* ScaleBy::create(float duration, float factor) {
    return create(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    return createObject<ScaleBy>(duration, factorX, factorY);
}

bool ScaleBy::init(float duration, float factorX, float factorY) {
    _factorX = factorX;
    _factorY = factorY;
    return initWithDuration(duration);
}

ScaleBy* ScaleBy::clone() const {
    return finishClone(create(_duration, _factorX, _factorY));
}

void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleBy::update(float t) {
    if (_target) {
        // Start 2, factor 0.5, t = 0.5: 2 + (1 - 2) * 0.5 = 1.5.
        _target->setScale(_startX + (_startX * _factorX - _startX) * t,
                          _startY + (_startY * _factorY - _startY) * t);
    }
}

} // namespace engine

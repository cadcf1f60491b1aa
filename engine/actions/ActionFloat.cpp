/*
 * Passes a linear blend of two numbers to a callback on each update that has a target.
 */
#include "engine/actions/ActionFloat.h"

#include "engine/base/Create.h"

namespace engine {

ActionFloat* ActionFloat::create(float duration, float from, float to, Callback callback) {
    return createObject<ActionFloat>(duration, from, to, std::move(callback));
}

bool ActionFloat::init(float duration, float from, float to, Callback callback) {
    // An empty callback is refused here, so update() can call it unchecked.
    if (!callback) {
        return false;
    }
    _from = from;
    _to = to;
    _callback = std::move(callback);
    return initWithDuration(duration);
}

ActionFloat* ActionFloat::clone() const {
    return finishClone(create(_duration, _from, _to, _callback));
}

void ActionFloat::update(float t) {
    if (_target) {
        // Full progress passes the end value itself, free of rounding. From 10 to 20, progress
        // 0.25 gives 12.5.
        _callback(t >= 1.0f ? _to : _from + (_to - _from) * t);
    }
}

} // namespace engine

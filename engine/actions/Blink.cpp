/*
 * Switches a node's visibility as progress moves, and restores the starting value at the end or on
 * stop().
 */
#include "engine/actions/Blink.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

Blink* Blink::create(float duration, int times) {
    return createObject<Blink>(duration, times);
}

bool Blink::init(float duration, int times) {
    _times = times < 0 ? 0 : times;
    return initWithDuration(duration);
}

Blink* Blink::clone() const {
    return finishClone(create(_duration, _times));
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _originalVisible = target->isVisible();
}

void Blink::update(float t) {
    if (!_target || _times == 0) {
        return;
    }
    if (t >= 1.0f) {
        _target->setVisible(_originalVisible);
        return;
    }
    const float slice = 1.0f / static_cast<float>(_times);
    // With 4 blinks a slice is 0.25: progress 0.3 leaves 0.05, below 0.125, so hidden; 0.4 leaves
    // 0.15, so shown.
    const float m = std::fmod(t, slice);
    _target->setVisible(m >= slice * 0.5f);
}

void Blink::stop() {
    // Restored first, because the base stop() clears _target.
    if (_target) {
        _target->setVisible(_originalVisible);
    }
    ActionInterval::stop();
}

} // namespace engine

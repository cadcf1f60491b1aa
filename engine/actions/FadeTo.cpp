/*
 * Blends a node's opacity from its value at the start to a given one as progress moves.
 */
#include "engine/actions/FadeTo.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return createObject<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity) {
    _to = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const {
    return finishClone(create(_duration, _to));
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) {
        // Worked out in float, since the difference is negative when fading down. From 255 to 0,
        // progress 0.5 gives 127.5, which rounds to 128.
        const float value =
            static_cast<float>(_from) + (static_cast<float>(_to) - static_cast<float>(_from)) * t;
        _target->setOpacity(static_cast<uint8_t>(std::lround(value)));
    }
}

} // namespace engine

/*
 * Blends a node's colour channel by channel from the one read at start to the target colour.
 */
#include "engine/actions/TintTo.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

TintTo* TintTo::create(float duration, const Color3B& color) {
    return createObject<TintTo>(duration, color);
}

bool TintTo::init(float duration, const Color3B& color) {
    _to = color;
    return initWithDuration(duration);
}

TintTo* TintTo::clone() const {
    return finishClone(create(_duration, _to));
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t) {
    if (!_target) {
        return;
    }
    // lround rounds halves away from zero: 0 to 255 at t = 0.5 is 127.5 and gives 128. With t in
    // 0..1 the result stays between a and b, so it fits uint8_t.
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(
            std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
    };
    _target->setColor({mix(_from.r, _to.r), mix(_from.g, _to.g), mix(_from.b, _to.b)});
}

} // namespace engine

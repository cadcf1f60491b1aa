#include "engine/actions/MoveBy.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return createObject<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta) {
    _delta = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const {
    return finishClone(create(_duration, _delta));
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
    _previous = _start;
}

void MoveBy::update(float t) {
    if (!_target) {
        return;
    }
    // Whatever else moved the node meanwhile (another move, a body's velocity) is kept, so moves add up.
    _start += _target->getPosition() - _previous;
    _previous = _start + _delta * t;
    _target->setPosition(_previous);
}

} // namespace engine

#include "engine/actions/MoveBy.h"

namespace engine {

void MoveBy::startWithTarget(Node* target) {
    Tween::startWithTarget(target);
    _previous = _start;
}

void MoveBy::update(float t) {
    if (!_target) {
        return;
    }
    // Whatever else moved the node meanwhile (another move, a body's velocity) is kept, so moves add up.
    _start += _target->getPosition() - _previous;
    _previous = NodePosition::at(_start, _change, t);
    _target->setPosition(_previous);
}

} // namespace engine

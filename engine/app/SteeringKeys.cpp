/*
 * Turns key-down and key-up events into one steering direction: handle() keeps a bit per held key
 * in a mask for its side, and getDirection() compares the two masks.
 */
#include "engine/app/SteeringKeys.h"

namespace engine {

namespace {

// Letters' key codes are their character codes.
constexpr KeyCode keyD = static_cast<KeyCode>('D');

} // namespace

int SteeringKeys::sideOf(KeyCode key) {
    if (key == KeyCode::Left || key == KeyCode::A) {
        return -1;
    }
    if (key == KeyCode::Right || key == keyD) {
        return 1;
    }
    return 0;
}

bool SteeringKeys::handle(KeyCode key, bool pressed) {
    const int side = sideOf(key);
    if (side == 0) {
        return false;
    }
    const unsigned bit = key == KeyCode::Left || key == KeyCode::Right ? 1u : 2u;
    unsigned& keys = side < 0 ? _left : _right;
    // Setting a bit that is already set changes nothing, so repeated key-downs are harmless.
    keys = pressed ? (keys | bit) : (keys & ~bit);
    return true;
}

void SteeringKeys::releaseAll() {
    _left = _right = 0;
}

int SteeringKeys::getDirection() const {
    // A and D held give 1 - 1 = 0; letting go of D then gives -1.
    return (_right != 0 ? 1 : 0) - (_left != 0 ? 1 : 0);
}

} // namespace engine

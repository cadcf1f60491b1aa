#pragma once

#include "engine/events/KeyCode.h"

namespace engine {

/// The desktop's steering keys, the rule both keyboards follow (the window's and the page's): the
/// left and right arrows, A and D steer at full deflection to their side while held. Each key counts
/// on its own, so letting go of one of two keys held for a side keeps steering; both sides held
/// cancel out. Backends feed key codes and say when the focus goes (key releases after that never
/// arrive), and turn the direction into Director::handleSteeringInput.
class SteeringKeys {
public:
    /// -1 (Left, A), 1 (Right, D) or 0 for a key that does not steer.
    static int sideOf(KeyCode key);

    /// A key went down or up; false, changing nothing, for a key that does not steer.
    bool handle(KeyCode key, bool pressed);
    /// The focus went away: every held key is let go.
    void releaseAll();

    /// -1, 0 or 1: the side of the keys held.
    int getDirection() const;

private:
    // Held keys per side: bit 1 the arrow, bit 2 the letter.
    unsigned _left = 0;
    unsigned _right = 0;
};

} // namespace engine

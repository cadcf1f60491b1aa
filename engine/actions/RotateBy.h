#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Rotates the node by an angle (degrees, clockwise for positive values).
class RotateBy : public Tween<RotateBy, NodeRotation> {
public:
    static float changeFrom(float, float deltaDegrees) { return deltaDegrees; }
};

} // namespace engine

#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Rotates the node to an angle (degrees, clockwise) the short way round.
class RotateTo : public Tween<RotateTo, NodeRotation> {
public:
    /// From `start` to `end` by at most half a turn either way.
    static float changeFrom(float start, float end) {
        float delta = std::fmod(end - start, 360.0f);
        if (delta > 180.0f) {
            delta -= 360.0f;
        } else if (delta < -180.0f) {
            delta += 360.0f;
        }
        return delta;
    }
};

} // namespace engine

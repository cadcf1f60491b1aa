#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Rotates the node to an angle (degrees, clockwise) the short way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    RotateTo() = default;
    bool init(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _end = 0.0f;
    float _start = 0.0f;
    float _delta = 0.0f;
};

} // namespace engine

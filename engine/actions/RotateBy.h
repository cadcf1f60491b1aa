#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Rotates the node by an angle (degrees, clockwise for positive values).
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    RotateBy() = default;
    bool init(float duration, float deltaDegrees);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _start = 0.0f;
    float _delta = 0.0f;
};

} // namespace engine

#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Multiplies the node's scale, reached at the end: by 2 from 1.5 ends at 3.
class ScaleBy : public ActionInterval {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    ScaleBy() = default;
    bool init(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _factorX = 1.0f, _factorY = 1.0f;
    float _startX = 1.0f, _startY = 1.0f;
};

} // namespace engine

/*
 * Declares a per-axis scale tween whose end values are set by init and whose start values are read
 * from the node when it starts.
 */
#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Scales the node to the given factors.
class ScaleTo : public ActionInterval {
public:
    // Uses the same factor on both axes.
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo() = default;
    bool init(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _endX = 1.0f, _endY = 1.0f;
    float _startX = 1.0f, _startY = 1.0f;
};

} // namespace engine

#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/Vec2.h"

namespace engine {

/// Moves the node by an offset from where it stood when the action started. Moves made by others
/// meanwhile add to it.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy() = default;
    bool init(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 _start;
    Vec2 _previous;
    Vec2 _delta;
};

} // namespace engine

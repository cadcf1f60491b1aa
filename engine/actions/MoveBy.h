#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Moves the node by an offset from where it stood when the action started. Moves made by others
/// meanwhile add to it.
class MoveBy : public Tween<MoveBy, NodePosition> {
public:
    static Vec2 changeFrom(const Vec2&, const Vec2& delta) { return delta; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 _previous;
};

} // namespace engine

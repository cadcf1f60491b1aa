#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// Something that changes a node over time. The action manager calls startWithTarget() once,
/// step(dt) each frame with scaled time, and stop() when the action is done or removed.
class Action : public Ref {
public:
    static constexpr int invalidTag = -1;

    /// A fresh copy, not started, with the same parameters and tag.
    virtual Action* clone() const = 0;

    virtual void startWithTarget(Node* target);
    /// Called once when the action ends or is removed; undoes temporary effects (a blink's hiding).
    virtual void stop();
    virtual void step(float dt) = 0;
    /// Applies the state at progress `t` in 0..1 (for timed actions).
    virtual void update(float t) {}
    virtual bool isDone() const = 0;

    Node* getTarget() const { return _target; }
    /// The node the action was started on, kept after stop().
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = invalidTag;
};

} // namespace engine

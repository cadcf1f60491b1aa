#pragma once

#include "engine/actions/Action.h"

namespace engine {

/// An action with a fixed duration (0 for instant ones). step() advances the elapsed time and calls
/// update() with the progress; the action is done once the duration has passed.
class ActionInterval : public Action {
public:
    float getDuration() const { return _duration; }
    float getElapsed() const { return _elapsed; }

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    ActionInterval* clone() const override = 0;

protected:
    /// Negative durations count as 0.
    bool initWithDuration(float duration);
    /// Copies the tag into a freshly made clone (or returns nullptr through when the clone failed).
    template <class T> T* finishClone(T* copy) const {
        if (copy) {
            copy->setTag(getTag());
        }
        return copy;
    }

    float _duration = 0.0f;
    float _elapsed = 0.0f;
    bool _firstTick = true;
};

} // namespace engine

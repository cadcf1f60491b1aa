#pragma once

#include "engine/actions/ActionInterval.h"

#include <functional>

namespace engine {

/// Tweens a number linearly from `from` to `to` and hands each value to a callback.
class ActionFloat : public ActionInterval {
public:
    using Callback = std::function<void(float value)>;

    static ActionFloat* create(float duration, float from, float to, Callback callback);
    ActionFloat() = default;
    bool init(float duration, float from, float to, Callback callback);
    ActionFloat* clone() const override;
    void update(float t) override;

private:
    float _from = 0.0f;
    float _to = 0.0f;
    Callback _callback;
};

} // namespace engine

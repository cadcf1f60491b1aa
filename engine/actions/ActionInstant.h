#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// A zero-length action: execute() runs exactly once per start, on the first step.
class ActionInstant : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ActionInstant() = default;
    virtual void execute() = 0;

private:
    bool _executed = false;
};

} // namespace engine

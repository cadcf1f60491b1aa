#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"

namespace engine {

/// Runs an action `times` times in a row, restarting it each time. A step spanning several
/// cycles completes each of them, so callbacks inside run once per cycle.
class Repeat : public ActionInterval {
public:
    static Repeat* create(ActionInterval* action, unsigned times);
    Repeat() = default;
    bool init(ActionInterval* action, unsigned times);
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    RefPtr<ActionInterval> _inner;
    unsigned _times = 0;
    unsigned _completed = 0;
    bool _innerRunning = false;
};

} // namespace engine

#pragma once

#include "engine/actions/Action.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"

namespace engine {

/// Restarts an action each time it ends, until stopped. Time left over at the end of one cycle
/// carries into the next, so a long step completes several cycles.
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);
    RepeatForever() = default;
    bool init(ActionInterval* action);
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return _inner.get(); }

private:
    RefPtr<ActionInterval> _inner;
    bool _innerRunning = false;
};

} // namespace engine

#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"

#include <vector>

namespace engine {

/// Runs actions together from the same start; it lasts as long as its longest part.
class Spawn : public ActionInterval {
public:
    /// nullptr when the list is empty or holds a null action.
    static Spawn* create(const std::vector<ActionInterval*>& actions);
    template <class... A> static Spawn* create(A*... actions) {
        return create(std::vector<ActionInterval*>{static_cast<ActionInterval*>(actions)...});
    }
    Spawn() = default;
    bool init(const std::vector<ActionInterval*>& actions);
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    std::vector<RefPtr<ActionInterval>> _actions;
    std::vector<bool> _running;
};

} // namespace engine

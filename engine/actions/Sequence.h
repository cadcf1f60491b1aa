#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"

#include <vector>

namespace engine {

/// Runs actions one after the other; each starts when the previous has ended (capturing the
/// node state of that moment). A step that spans several parts finishes each of them in order.
class Sequence : public ActionInterval {
public:
    /// nullptr when the list is empty or holds a null action.
    static Sequence* create(const std::vector<ActionInterval*>& actions);
    template <class... A> static Sequence* create(A*... actions) {
        return create(std::vector<ActionInterval*>{static_cast<ActionInterval*>(actions)...});
    }
    Sequence() = default;
    bool init(const std::vector<ActionInterval*>& actions);
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    std::vector<RefPtr<ActionInterval>> _actions;
    std::vector<float> _starts;
    std::size_t _current = 0;
    bool _currentStarted = false;
};

} // namespace engine

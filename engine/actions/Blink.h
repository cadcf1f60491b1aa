#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Hides and shows the node `times` times over the duration (each blink: hidden for the first half
/// of its slice, shown for the second). When it ends or is stopped, the node gets back the
/// visibility it had when the blink started.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, int times);
    Blink() = default;
    bool init(float duration, int times);
    Blink* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    int _times = 1;
    bool _originalVisible = true;
};

} // namespace engine

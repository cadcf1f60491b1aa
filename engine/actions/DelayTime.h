#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

/// Does nothing for a while; the building block of timed sequences.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime() = default;
    bool init(float duration) { return initWithDuration(duration); }
    DelayTime* clone() const override;
};

} // namespace engine

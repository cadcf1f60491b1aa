#pragma once

#include "engine/actions/FadeTo.h"

namespace engine {

/// Fades the node to full opacity from whatever opacity it has when the action starts.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn() = default;
    bool init(float duration) { return FadeTo::init(duration, 255); }
    FadeIn* clone() const override;
};

} // namespace engine

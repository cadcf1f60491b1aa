#pragma once

#include "engine/actions/FadeTo.h"

namespace engine {

/// Fades the node to full transparency.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut() = default;
    bool init(float duration) { return FadeTo::init(duration, 0); }
    FadeOut* clone() const override;
};

} // namespace engine

#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Changes the node's colour to a value.
class TintTo : public Tween<TintTo, NodeColor> {
public:
    using Tween::create;
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) {
        return create(duration, Color3B{r, g, b});
    }
};

} // namespace engine

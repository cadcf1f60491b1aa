#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Fades the node to full opacity from whatever opacity it has when the action starts.
class FadeIn : public Tween<FadeIn, NodeOpacity> {
public:
    static FadeIn* create(float duration) { return createObject<FadeIn>(duration, uint8_t{255}); }
};

} // namespace engine

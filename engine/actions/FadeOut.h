#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Fades the node to full transparency.
class FadeOut : public Tween<FadeOut, NodeOpacity> {
public:
    static FadeOut* create(float duration) { return createObject<FadeOut>(duration, uint8_t{0}); }
};

} // namespace engine

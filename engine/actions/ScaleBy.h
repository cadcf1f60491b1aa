#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Multiplies the node's scale, reached at the end: by 2 from 1.5 ends at 3.
class ScaleBy : public ScaleTween<ScaleBy> {
public:
    static Vec2 changeFrom(const Vec2& start, const Vec2& factor) {
        return {start.x * factor.x - start.x, start.y * factor.y - start.y};
    }
};

} // namespace engine

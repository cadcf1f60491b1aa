#pragma once

#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"

#include <algorithm>
#include <cmath>

namespace engine {

/// A colour with opacity, channels in 0..1 (particles interpolate in this form).
struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit Color4F(const Color4B& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    constexpr Color4F(const Color3B& c, float alpha)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(alpha) {}

    /// Rounds to the nearest 8-bit value, clamping out-of-range channels.
    Color4B toColor4B() const {
        auto q = [](float v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        return {q(r), q(g), q(b), q(a)};
    }
    constexpr bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

} // namespace engine

/*
 * Plain float arithmetic on x and y pairs, used for positions, directions and fractions alike.
 * Operators return new values, except the compound ones, which change the left side. Equality is
 * exact, so results of rounded arithmetic are better compared with fuzzyEquals.
 */
#pragma once

#include <cmath>

namespace engine {

/// A point or a vector in points, y up.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root where only an order matters, as in comparing with a squared radius.
    constexpr float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // Positive when o lies counter-clockwise from this vector: (1, 0) with (0, 1) gives 1, and the
    // other way round -1.
    constexpr float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    /// Unit vector in the same direction; the zero vector stays zero.
    Vec2 getNormalized() const {
        // The length is tested before dividing, since 0 / 0 would give NaN in both parts.
        float len = length();
        return len > 0.0f ? Vec2{x / len, y / len} : Vec2{};
    }
    /// Angle from the positive x axis, radians, counter-clockwise.
    float getAngle() const { return std::atan2(y, x); }
    /// Rotated counter-clockwise by the given radians.
    Vec2 rotated(float radians) const {
        float c = std::cos(radians), s = std::sin(radians);
        // A quarter turn has c = 0 and s = 1, up to rounding, so (1, 0) becomes (0, 1).
        return {x * c - y * s, x * s + y * c};
    }
    // Tests each axis by itself, so the region is a square: with tolerance 1, (0, 0) and (1, 1)
    // match although they are about 1.41 apart.
    bool fuzzyEquals(const Vec2& o, float tolerance) const {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance;
    }
};

inline constexpr Vec2 operator*(float s, const Vec2& v) {
    return v * s;
}

// Common anchor points (fractions of the content size).
inline constexpr Vec2 anchorMiddle{0.5f, 0.5f};
inline constexpr Vec2 anchorBottomLeft{0.0f, 0.0f};
// With y up, 1 is the top edge: for a 200 x 100 content size this is the point (0, 100).
inline constexpr Vec2 anchorTopLeft{0.0f, 1.0f};
inline constexpr Vec2 anchorBottomRight{1.0f, 0.0f};
inline constexpr Vec2 anchorTopRight{1.0f, 1.0f};
inline constexpr Vec2 anchorMiddleLeft{0.0f, 0.5f};
inline constexpr Vec2 anchorMiddleRight{1.0f, 0.5f};
inline constexpr Vec2 anchorMiddleTop{0.5f, 1.0f};
inline constexpr Vec2 anchorMiddleBottom{0.5f, 0.0f};

} // namespace engine

#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Vec2.h"

namespace engine {

/// 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    /// Clockwise rotation by the given degrees (y up).
    static AffineTransform rotationDegrees(float degrees);

    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Direction only, without the translation.
    Vec2 applyToVector(const Vec2& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    /// Axis-aligned bounds of the transformed rectangle.
    Rect apply(const Rect& r) const;
    /// this applied after inner: (this * inner)(p) = this(inner(p)).
    AffineTransform operator*(const AffineTransform& inner) const;
    /// Inverse map; a degenerate transform (zero scale) yields the all-zero transform.
    AffineTransform inverted() const;
    bool isInvertible() const { return a * d - b * c != 0.0f; }
};

} // namespace engine

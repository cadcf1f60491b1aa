/*
 * Builds, combines, applies and inverts 2D affine transforms. As the product shows, a point maps
 * to x' = a*x + c*y + tx and y' = b*x + d*y + ty.
 */
#include "engine/base/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

AffineTransform AffineTransform::rotationDegrees(float degrees) {
    float r = degrees * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    // At 90 degrees (1, 0) becomes (0, -1): clockwise when y points up.
    return {cs, -sn, sn, cs, 0.0f, 0.0f};
}

// Gives the upright box around the four moved corners; a 2 by 2 square turned 45 degrees yields
// about 2.83 by 2.83.
Rect AffineTransform::apply(const Rect& r) const {
    Vec2 p[4] = {apply(Vec2{r.getMinX(), r.getMinY()}), apply(Vec2{r.getMaxX(), r.getMinY()}),
                 apply(Vec2{r.getMinX(), r.getMaxY()}), apply(Vec2{r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The right operand acts first: a scale by 2 times a move by 3 in x gives tx = 6.
AffineTransform AffineTransform::operator*(const AffineTransform& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b,        a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
}

AffineTransform AffineTransform::inverted() const {
    float det = a * d - b * c;
    if (det == 0.0f) {
        // Nothing maps back from a collapsed node; callers get a transform that sends all to the origin.
        return {0, 0, 0, 0, 0, 0};
    }
    float id = 1.0f / det;
    AffineTransform r{d * id, -b * id, -c * id, a * id, 0, 0};
    // The move is undone through the inverted linear part: scale 2 with tx 6 gives r.a = 0.5 and
    // r.tx = -3.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

} // namespace engine

/*
 * Each factory builds a shape by value and fills in only the fields its type uses; the rest keep
 * their defaults, and the owner stays null until PhysicsBody::init stores its copy.
 */
#include "engine/physics/PhysicsShape.h"

#include <cmath>

namespace engine {

// Negative sizes would make inside-out shapes that never touch; they are taken by magnitude.

PhysicsShape PhysicsShape::circle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    PhysicsShape s;
    s._type = Type::Circle;
    s._material = material;
    s._radius = std::fabs(radius);
    s._offset = offset;
    return s;
}

PhysicsShape PhysicsShape::edgeBox(const Size& size, const PhysicsMaterial& material, float edgeWidth,
                                   const Vec2& offset) {
    PhysicsShape s;
    s._type = Type::EdgeBox;
    s._material = material;
    s._boxSize = Size{std::fabs(size.width), std::fabs(size.height)};
    // This is the full thickness; the world puts half on each side of the edge, so 4 reaches 2
    // points out before scaling.
    s._edgeWidth = std::fabs(edgeWidth);
    s._offset = offset;
    return s;
}

PhysicsShape PhysicsShape::edgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material,
                                       float edgeWidth) {
    PhysicsShape s;
    s._type = Type::EdgeSegment;
    s._material = material;
    s._pointA = a;
    s._pointB = b;
    s._edgeWidth = std::fabs(edgeWidth);
    return s;
}

} // namespace engine

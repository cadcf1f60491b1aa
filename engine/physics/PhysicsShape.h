#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/physics/PhysicsMaterial.h"

namespace engine {

class PhysicsBody;

/// The geometry of a body, in the node's own space (measured from the node's anchor point). The
/// world applies the node's transform every step, so the shape follows the node's position, scale
/// and rotation.
class PhysicsShape {
public:
    enum class Type {
        Circle,
        /// The outline of a rectangle: only its four edges touch, its inside is empty.
        EdgeBox,
        /// A line segment with a thickness.
        EdgeSegment,
    };

    static PhysicsShape circle(float radius, const PhysicsMaterial& material, const Vec2& offset);
    static PhysicsShape edgeBox(const Size& size, const PhysicsMaterial& material, float edgeWidth,
                                const Vec2& offset);
    static PhysicsShape edgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material,
                                    float edgeWidth);

    Type getType() const { return _type; }
    PhysicsBody* getBody() const { return _body; }
    const PhysicsMaterial& getMaterial() const { return _material; }
    void setMaterial(const PhysicsMaterial& material) { _material = material; }

    /// Circle radius before the node's scale.
    float getRadius() const { return _radius; }
    /// Centre of a circle or of a box, from the node's anchor point.
    const Vec2& getOffset() const { return _offset; }
    const Size& getBoxSize() const { return _boxSize; }
    /// End points of a segment, from the node's anchor point.
    const Vec2& getPointA() const { return _pointA; }
    const Vec2& getPointB() const { return _pointB; }
    /// Thickness of an edge (box or segment); it scales with the node like the rest of the shape.
    float getEdgeWidth() const { return _edgeWidth; }

private:
    friend class PhysicsBody;
    PhysicsShape() = default;

    Type _type = Type::Circle;
    PhysicsBody* _body = nullptr;
    PhysicsMaterial _material;
    float _radius = 0.0f;
    Vec2 _offset;
    Size _boxSize;
    Vec2 _pointA;
    Vec2 _pointB;
    float _edgeWidth = 0.0f;
};

} // namespace engine

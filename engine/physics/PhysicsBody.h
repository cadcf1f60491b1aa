#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/scene/AttachedBody.h"

#include <cstdint>

namespace engine {

class PhysicsWorld;

/// A body carried by a node: one shape, the bitmasks that decide which contacts are reported, and
/// for a dynamic body a velocity. A body takes part in the world of its node's scene while the node
/// runs; it leaves it when the node leaves the running scene or is cleaned up.
///
/// Static bodies follow their node (actions may move it); a dynamic body moves its node by its
/// velocity, in scene points per second of scaled time.
class PhysicsBody : public AttachedBody {
public:
    static constexpr uint32_t allBits = 0xffffffffu;

    /// Dynamic by default.
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = {},
                                     const Vec2& offset = {});
    /// Static by default; a rectangle of `size` centred on the node's anchor point (plus offset)
    /// whose edges are `edgeWidth` thick.
    static PhysicsBody* createEdgeBox(const Size& size, const PhysicsMaterial& material = {},
                                      float edgeWidth = 1.0f, const Vec2& offset = {});
    /// Static by default; a segment between two points of the node's space (from its anchor point).
    static PhysicsBody* createEdgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material = {},
                                          float edgeWidth = 1.0f);

    bool init(const PhysicsShape& shape, bool dynamic);

    PhysicsShape* getShape() { return &_shape; }
    const PhysicsShape* getShape() const { return &_shape; }

    void setDynamic(bool dynamic) { _dynamic = dynamic; }
    bool isDynamic() const { return _dynamic; }
    /// A disabled body stays attached but touches nothing; enabling it over another body makes a
    /// new contact.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    void setGravityEnabled(bool enabled) { _gravityEnabled = enabled; }
    bool isGravityEnabled() const { return _gravityEnabled; }

    /// Scene points per second; used by dynamic bodies only.
    void setVelocity(const Vec2& velocity) { _velocity = velocity; }
    const Vec2& getVelocity() const { return _velocity; }

    /// What this body is.
    void setCategoryBitmask(uint32_t bits) { _categoryBits = bits; }
    uint32_t getCategoryBitmask() const { return _categoryBits; }
    /// The categories whose contacts this body wants reported. A contact is reported only when each
    /// body's category intersects the other's contact-test bits.
    void setContactTestBitmask(uint32_t bits) { _contactTestBits = bits; }
    uint32_t getContactTestBitmask() const { return _contactTestBits; }
    /// Kept for game code that states it; bodies never push each other.
    void setCollisionBitmask(uint32_t bits) { _collisionBits = bits; }
    uint32_t getCollisionBitmask() const { return _collisionBits; }

    /// The world this body currently takes part in, or nullptr.
    PhysicsWorld* getWorld() const { return _world; }

    void onNodeEnter() override;
    void onNodeExit() override;
    void onNodeCleanup() override;

protected:
    void onDetach() override;

private:
    friend class PhysicsWorld;
    void leaveWorld();

    PhysicsShape _shape;
    bool _dynamic = true;
    bool _enabled = true;
    bool _gravityEnabled = true;
    Vec2 _velocity;
    uint32_t _categoryBits = allBits;
    uint32_t _contactTestBits = 0;
    uint32_t _collisionBits = allBits;

    // Bookkeeping of the world: the body's identity in contact pairs (renewed each time it joins)
    // and its slot in the world's list.
    PhysicsWorld* _world = nullptr;
    uint32_t _id = 0;
    uint32_t _index = 0;
};

} // namespace engine

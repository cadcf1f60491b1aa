/*
 * Builds bodies around a copied shape and turns node events into joining or leaving a
 * PhysicsWorld: entering looks up the scene's world, while exit, cleanup and detach all go through
 * leaveWorld.
 */
#include "engine/physics/PhysicsBody.h"

#include "engine/base/Create.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    return createObject<PhysicsBody>(PhysicsShape::circle(radius, material, offset), true);
}

PhysicsBody* PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& material, float edgeWidth,
                                        const Vec2& offset) {
    return createObject<PhysicsBody>(PhysicsShape::edgeBox(size, material, edgeWidth, offset), false);
}

PhysicsBody* PhysicsBody::createEdgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material,
                                            float edgeWidth) {
    return createObject<PhysicsBody>(PhysicsShape::edgeSegment(a, b, material, edgeWidth), false);
}

bool PhysicsBody::init(const PhysicsShape& shape, bool dynamic) {
    _shape = shape;
    // The factories return shapes with a null owner, and a contact finds its body through this
    // pointer.
    _shape._body = this;
    _dynamic = dynamic;
    return true;
}

void PhysicsBody::onNodeEnter() {
    if (!_node) {
        return;
    }
    PhysicsWorld* world = PhysicsWorld::of(_node->getScene());
    if (world != _world) {
        // addBody would also leave the old world, but it is not called when the new scene has
        // none.
        leaveWorld();
        if (world) {
            world->addBody(this);
        }
    }
}

void PhysicsBody::onNodeExit() {
    leaveWorld();
}

void PhysicsBody::onNodeCleanup() {
    leaveWorld();
}

void PhysicsBody::onDetach() {
    leaveWorld();
    AttachedBody::onDetach();
}

void PhysicsBody::leaveWorld() {
    // removeBody clears _world, so an exit followed by cleanup or detach removes the body once.
    if (_world) {
        _world->removeBody(this);
    }
}

} // namespace engine

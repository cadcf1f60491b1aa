/*
 * Follows the pointers from shape to body to node on each call instead of storing the results, so
 * a listener sees the links as they are now, and a null at any step gives nullptr.
 */
#include "engine/physics/PhysicsContact.h"

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"

namespace engine {

PhysicsContact::PhysicsContact(PhysicsShape* shapeA, PhysicsShape* shapeB)
    : Event(Type::PhysicsContact), _shapeA(shapeA), _shapeB(shapeB) {}

PhysicsBody* PhysicsContact::getBodyA() const {
    return _shapeA ? _shapeA->getBody() : nullptr;
}

PhysicsBody* PhysicsContact::getBodyB() const {
    return _shapeB ? _shapeB->getBody() : nullptr;
}

Node* PhysicsContact::getNodeA() const {
    PhysicsBody* body = getBodyA();
    return body ? body->getNode() : nullptr;
}

Node* PhysicsContact::getNodeB() const {
    PhysicsBody* body = getBodyB();
    return body ? body->getNode() : nullptr;
}

} // namespace engine

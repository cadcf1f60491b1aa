#pragma once

#include "engine/events/Event.h"

namespace engine {

class Node;
class PhysicsBody;
class PhysicsShape;

/// The start of a contact between two shapes, as handed to contact-begin listeners. Shape A
/// belongs to the body that joined the world first. The record is valid during the dispatch only;
/// a listener may remove either node (or any other), after which that node reads as nullptr.
class PhysicsContact : public Event {
public:
    PhysicsContact(PhysicsShape* shapeA, PhysicsShape* shapeB);

    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    PhysicsBody* getBodyA() const;
    PhysicsBody* getBodyB() const;
    /// The nodes carrying the bodies; nullptr once a node has dropped its body.
    Node* getNodeA() const;
    Node* getNodeB() const;

private:
    PhysicsShape* _shapeA;
    PhysicsShape* _shapeB;
};

} // namespace engine

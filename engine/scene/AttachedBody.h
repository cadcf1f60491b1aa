#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// Base of the physics body a node can carry. The node owns it (one reference) and tells it when
/// the node joins or leaves the running scene, and when the node is removed with clean-up, so the
/// physics world can add or drop the body.
class AttachedBody : public Ref {
public:
    Node* getNode() const { return _node; }

    /// The owning node entered the running scene graph.
    virtual void onNodeEnter() {}
    /// The owning node left the running scene graph.
    virtual void onNodeExit() {}
    /// The owning node was cleaned up (removed with clean-up or its scene ended).
    virtual void onNodeCleanup() {}

protected:
    friend class Node;
    virtual void onAttach(Node* node) { _node = node; }
    virtual void onDetach() { _node = nullptr; }

    Node* _node = nullptr;
};

} // namespace engine

#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// A registration with the event dispatcher: either bound to a node (scene-graph priority: the
/// front-most node is called first, and only while the node runs and is not paused) or with a
/// fixed priority (negative ones before all node listeners, positive ones after, lower first).
class EventListener : public Ref {
public:
    enum class Kind { TouchOneByOne, Keyboard, Custom, PhysicsContact };

    Kind getKind() const { return _kind; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    Node* getAssociatedNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }
    /// Enabled, registered, and (when bound to a node) that node runs and is not paused.
    bool isLive() const;
    /// A copy with the same callbacks, not registered anywhere.
    virtual EventListener* clone() const = 0;

protected:
    explicit EventListener(Kind kind) : _kind(kind) {}

private:
    friend class EventDispatcher;
    Kind _kind;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    unsigned long _sequence = 0;
};

} // namespace engine

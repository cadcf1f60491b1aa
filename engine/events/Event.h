#pragma once

namespace engine {

class Node;

/// Base of everything the event dispatcher delivers.
class Event {
public:
    enum class Type { Touch, Keyboard, Custom, PhysicsContact };

    virtual ~Event() = default;
    Type getType() const { return _type; }
    /// Listeners after the current one do not receive this event.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    /// The node of the listener being called (nullptr for fixed-priority listeners).
    Node* getCurrentTarget() const { return _currentTarget; }

protected:
    explicit Event(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

} // namespace engine

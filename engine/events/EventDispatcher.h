#pragma once

#include "engine/base/RefPtr.h"
#include "engine/events/EventListener.h"
#include "engine/events/EventTouch.h"
#include "engine/events/KeyCode.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Event;
class EventCustom;
class EventListenerCustom;
class Node;
class PhysicsContact;
class Touch;

/// Delivers touches, keys, custom events and physics contacts to listeners, synchronously.
/// The dispatcher holds a reference to every listener. Listeners added during a dispatch first hear
/// the next event; listeners removed during a dispatch (even the one being called) hear nothing more.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// Binds the listener to `node`: it hears events while the node runs and is not paused, front-most
    /// node (by draw order) first, and goes away with the node. A listener registers only once.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// Priority must not be 0: negative ones come before node-bound listeners, positive ones after.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    /// A fixed-priority (1) custom listener for `eventName`.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();
    std::size_t getListenerCount() const { return _listeners.size(); }

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);
    void dispatchEvent(EventCustom& event);
    void dispatchTouch(EventTouch::Phase phase, Touch& touch);
    void dispatchKey(KeyCode key, bool pressed);
    /// A contact that began in the physics world of `scene`, to the contact listeners bound to
    /// nodes of that scene only (listeners of other scenes, and those of fixed priority, which
    /// belong to no scene, hear nothing of it). Returns false when any listener returned false.
    bool dispatchContactBegin(PhysicsContact& contact, const Node* scene);

private:
    std::vector<RefPtr<EventListener>> listenersInOrder(EventListener::Kind kind,
                                                        const std::string* customName) const;
    void registerListener(EventListener* listener);

    std::vector<RefPtr<EventListener>> _listeners;
    unsigned long _sequence = 0;
    bool _enabled = true;
};

} // namespace engine

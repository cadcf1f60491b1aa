/*
 * Keeps one list of registered listeners and calls those that match an incoming event before the
 * dispatch call returns. A dispatch takes a sorted snapshot from listenersInOrder, which holds its
 * own references, and tests isLive just before calling a listener, so callbacks may add or remove
 * listeners meanwhile. The removal methods clear the registered flag as well as dropping the list
 * entry, because that flag is what a running dispatch still sees. While dispatching is disabled,
 * events are dropped, not queued.
 */
#include "engine/events/EventDispatcher.h"

#include "engine/base/ErrorLog.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerPhysicsContact.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    // Listeners can outlive the dispatcher when others hold references; this clears their
    // registered flag, without which they could not be registered again.
    removeAllEventListeners();
}

// Expects an unregistered listener whose node or priority is already set. The growing sequence
// number records the registration order, which listenersInOrder uses to break ties.
void EventDispatcher::registerListener(EventListener* listener) {
    listener->_registered = true;
    listener->_sequence = _sequence++;
    _listeners.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) {
        ErrorLog::reportOnce("event listener refused: null, unbound or already registered");
        return;
    }
    // A non-null node is what marks a listener as bound; its fixed priority then plays no part in
    // the sorting.
    listener->_node = node;
    listener->_fixedPriority = 0;
    registerListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (!listener || fixedPriority == 0 || listener->_registered) {
        ErrorLog::reportOnce("event listener refused: null, priority 0 or already registered");
        return;
    }
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    registerListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    if (listener) {
        // With priority 1 the callback runs after matching listeners that are bound to nodes or
        // have a negative priority.
        addEventListenerWithFixedPriority(listener, 1);
    }
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) {
        return;
    }
    // A dispatch in progress may still hold this listener in its snapshot; the cleared flag makes
    // isLive false there, so it is skipped.
    listener->_registered = false;
    // Keep the listener alive until this function returns: it may be the one being called.
    RefPtr<EventListener> keep(listener);
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

// Splits the list in two and keeps the order of the remaining listeners. The dropped references
// are released on return, after the swap, so a listener destroyed then is no longer in the list.
void EventDispatcher::removeEventListenersForTarget(Node* node) {
    std::vector<RefPtr<EventListener>> kept;
    std::vector<RefPtr<EventListener>> dropped;
    for (auto& listener : _listeners) {
        if (listener->_node == node) {
            listener->_registered = false;
            dropped.push_back(listener);
        } else {
            kept.push_back(listener);
        }
    }
    _listeners.swap(kept);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    std::vector<RefPtr<EventListener>> kept;
    std::vector<RefPtr<EventListener>> dropped;
    for (auto& listener : _listeners) {
        // The kind must be tested first, as the cast is valid only for custom listeners.
        if (listener->getKind() == EventListener::Kind::Custom &&
            static_cast<EventListenerCustom*>(listener.get())->getEventName() == eventName) {
            listener->_registered = false;
            dropped.push_back(listener);
        } else {
            kept.push_back(listener);
        }
    }
    _listeners.swap(kept);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<RefPtr<EventListener>> dropped;
    // Emptying the member first means that no listener is destroyed while the list still refers to
    // it.
    dropped.swap(_listeners);
    for (auto& listener : dropped) {
        listener->_registered = false;
    }
}

// Collects the matching listeners and sorts them into negative priorities, node-bound ones, then
// positive priorities. Priorities 5, -2 and 1 plus one node listener come out as -2, node, 1, 5. A
// customName may only be passed with the Custom kind, because of the cast below.
std::vector<RefPtr<EventListener>> EventDispatcher::listenersInOrder(EventListener::Kind kind,
                                                                     const std::string* customName) const {
    std::vector<RefPtr<EventListener>> result;
    int bound = 0;
    for (const auto& listener : _listeners) {
        if (listener->getKind() != kind) {
            continue;
        }
        if (customName && static_cast<EventListenerCustom*>(listener.get())->getEventName() != *customName) {
            continue;
        }
        bound += listener->_node != nullptr ? 1 : 0;
        result.push_back(listener);
    }
    // Draw order of the nodes of bound listeners: later drawn = further in front = called earlier.
    // Walking the graph only matters when several node-bound listeners must be ordered (contacts
    // are dispatched many times a frame, usually to one listener).
    std::unordered_map<const Node*, long> drawIndex;
    if (bound > 1) {
        // Listeners may sit in separate node trees, so each distinct root is collected once. The
        // index runs on from one root to the next, which ranks nodes of a later root as further in
        // front.
        std::vector<Node*> roots;
        for (const auto& listener : result) {
            if (Node* n = listener->_node) {
                while (n->getParent()) {
                    n = n->getParent();
                }
                if (std::find(roots.begin(), roots.end(), n) == roots.end()) {
                    roots.push_back(n);
                }
            }
        }
        long index = 0;
        for (Node* root : roots) {
            root->walkInDrawOrder([&](Node* node) { drawIndex[node] = index++; });
        }
    }
    auto group = [](const EventListener& l) { return l._node ? 1 : (l._fixedPriority < 0 ? 0 : 2); };
    std::stable_sort(result.begin(), result.end(),
                     [&](const RefPtr<EventListener>& a, const RefPtr<EventListener>& b) {
                         const int ga = group(*a), gb = group(*b);
                         if (ga != gb) {
                             return ga < gb;
                         }
                         if (ga == 1) {
                             // A node with index 7 is called before one with index 3. Comparing
                             // two bound listeners implies that bound was above 1, so the map has
                             // been filled.
                             const long ia = drawIndex[a->_node], ib = drawIndex[b->_node];
                             if (ia != ib) {
                                 return ia > ib;
                             }
                             // Several listeners on one node: the later registration first, as if drawn on
                             // top.
                             return a->_sequence > b->_sequence;
                         }
                         if (a->_fixedPriority != b->_fixedPriority) {
                             return a->_fixedPriority < b->_fixedPriority;
                         }
                         // Equal fixed priorities run in registration order, the reverse of
                         // listeners that share a node.
                         return a->_sequence < b->_sequence;
                     });
    return result;
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on this stack frame, so a listener must not keep its pointer after the
    // callback. The user data pointer is passed through untouched.
    EventCustom event(eventName, userData);
    dispatchEvent(event);
}

void EventDispatcher::dispatchEvent(EventCustom& event) {
    if (!_enabled) {
        return;
    }
    // The event belongs to the caller and its stopped flag is not reset here, so one that was
    // stopped earlier reaches no listener.
    for (auto& listener : listenersInOrder(EventListener::Kind::Custom, &event.getEventName())) {
        if (event.isStopped()) {
            break;
        }
        if (!listener->isLive()) {
            continue;
        }
        event._currentTarget = listener->_node;
        static_cast<EventListenerCustom*>(listener.get())->_callback(&event);
    }
}

// Began offers the touch to the live listeners in order and records its id where onTouchBegan
// returns true; later phases go only to listeners holding that id. A claiming listener that
// swallows ends the loop, so those behind it get no chance to claim.
void EventDispatcher::dispatchTouch(EventTouch::Phase phase, Touch& touch) {
    if (!_enabled) {
        return;
    }
    EventTouch event(phase, &touch);
    const int id = touch.getId();
    for (auto& base : listenersInOrder(EventListener::Kind::TouchOneByOne, nullptr)) {
        if (event.isStopped()) {
            break;
        }
        auto* listener = static_cast<EventListenerTouchOneByOne*>(base.get());
        if (!listener->isLive()) {
            if (phase == EventTouch::Phase::Ended || phase == EventTouch::Phase::Cancelled) {
                // A listener paused or disabled in mid-touch gets no final callback, yet its claim
                // must go: otherwise a later touch with the same id would look claimed.
                listener->_claimed.erase(id);
            }
            continue;
        }
        event._currentTarget = listener->_node;
        bool claimedHere = false;
        if (phase == EventTouch::Phase::Began) {
            if (listener->onTouchBegan && listener->onTouchBegan(&touch, &event)) {
                listener->_claimed.insert(id);
                claimedHere = true;
            }
        } else if (listener->hasClaimed(id)) {
            claimedHere = true;
            if (phase == EventTouch::Phase::Moved) {
                if (listener->onTouchMoved) {
                    listener->onTouchMoved(&touch, &event);
                }
            } else {
                // The claim is dropped before the callback runs, so hasClaimed is already false
                // inside it.
                listener->_claimed.erase(id);
                auto& callback =
                    phase == EventTouch::Phase::Ended ? listener->onTouchEnded : listener->onTouchCancelled;
                if (callback) {
                    callback(&touch, &event);
                }
            }
        }
        if (claimedHere && listener->_swallow) {
            break;
        }
    }
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!_enabled) {
        return;
    }
    EventKeyboard event(key, pressed);
    // Keys have no claiming: live listeners hear the key in order until one stops the event.
    for (auto& base : listenersInOrder(EventListener::Kind::Keyboard, nullptr)) {
        if (event.isStopped()) {
            break;
        }
        auto* listener = static_cast<EventListenerKeyboard*>(base.get());
        if (!listener->isLive()) {
            continue;
        }
        event._currentTarget = listener->_node;
        auto& callback = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (callback) {
            callback(key, &event);
        }
    }
}

bool EventDispatcher::dispatchContactBegin(PhysicsContact& contact, const Node* scene) {
    if (!_enabled) {
        return true;
    }
    // Climbs to the topmost ancestor and compares it with the scene. A fixed-priority listener has
    // a null node and therefore fails the test.
    const auto inScene = [scene](const Node* node) {
        while (node && node->getParent()) {
            node = node->getParent();
        }
        return node != nullptr && node == scene;
    };
    bool all = true;
    for (auto& base : listenersInOrder(EventListener::Kind::PhysicsContact, nullptr)) {
        auto* listener = static_cast<EventListenerPhysicsContact*>(base.get());
        if (listener->isLive() && listener->onContactBegin && inScene(listener->_node)) {
            // The callback stands to the left of && so that it still runs after an earlier
            // listener has returned false.
            all = listener->onContactBegin(contact) && all;
        }
    }
    return all;
}

} // namespace engine

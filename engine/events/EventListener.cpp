/*
 * Decides whether a listener may be called right now; with no node bound, the two flags alone
 * decide.
 */
#include "engine/events/EventListener.h"

#include "engine/scene/Node.h"

namespace engine {

bool EventListener::isLive() const {
    if (!_enabled || !_registered) {
        return false;
    }
    return !_node || (_node->isRunning() && !_node->isPaused());
}

} // namespace engine

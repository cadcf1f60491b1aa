/*
 * Keeps the running actions of each node and steps them once per update. An element holds one
 * target's actions; a map finds it by node, and the element list fixes the stepping order.
 * addAction() takes a reference that removeAt() gives back, and every removal goes through
 * removeAt(), which only empties the slot. Since an action's callbacks can reach back into the
 * manager, each removing method opens a ChangeScope, and compact() tidies slots and elements when
 * the outermost one closes.
 */
#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

// Removals leave null slots; the slots (and emptied elements) are compacted only when the outermost
// update or removal returns, since stop() and step() may call back into the manager.
class ActionManager::ChangeScope {
public:
    // The depth counts nested calls. If a step inside update() calls removeAction(), it goes 1, 2,
    // 1 and nothing is compacted; it reaches 0 only when update() returns.
    explicit ChangeScope(ActionManager& manager) : _manager(manager) { ++_manager._depth; }
    ~ChangeScope() {
        if (--_manager._depth == 0) {
            _manager.compact();
        }
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    ActionManager& _manager;
};

// Owned through a unique_ptr, so an Element pointer stays valid when _elements grows during a
// callback.
struct ActionManager::Element {
    Node* target = nullptr;
    bool paused = false;
    bool dead = false;
    // Removed actions leave a null slot until compact(), so indices stay valid during update().
    std::vector<Action*> actions;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        return;
    }
    Element* element = find(target);
    if (!element) {
        auto created = std::make_unique<Element>();
        created->target = target;
        // An existing element keeps its own flag, even one that is paused and holds no actions.
        created->paused = paused;
        element = created.get();
        _elements.push_back(std::move(created));
        _byTarget[target] = element;
    }
    action->retain();
    element->actions.push_back(action);
    // Started last, when the action is already held and listed, so a removal requested from inside
    // the start can find it.
    action->startWithTarget(target);
}

void ActionManager::removeAt(Element& element, std::size_t index, bool callStop) {
    Action* action = element.actions[index];
    if (!action) {
        return;
    }
    // Emptied before stop() runs: if stop() asks for the same removal again, the slot is null and
    // the action is neither stopped nor released twice.
    element.actions[index] = nullptr;
    _dirty = true;
    if (callStop) {
        action->stop();
    }
    action->release();
}

void ActionManager::removeAction(Action* action) {
    const ChangeScope scope(*this);
    if (!action) {
        return;
    }
    // The original target is used because it survives stop(). An action that was never started has
    // none and is not found.
    Element* element = find(action->getOriginalTarget());
    if (!element) {
        return;
    }
    for (std::size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i] == action) {
            removeAt(*element, i, true);
            break;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    const ChangeScope scope(*this);
    if (Element* element = find(target)) {
        for (std::size_t i = 0; i < element->actions.size(); ++i) {
            if (element->actions[i] && element->actions[i]->getTag() == tag) {
                removeAt(*element, i, true);
                break;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    const ChangeScope scope(*this);
    if (Element* element = find(target)) {
        // stop() may add actions (e.g. a callback starting another); only the existing ones go.
        const std::size_t count = element->actions.size();
        for (std::size_t i = 0; i < count && i < element->actions.size(); ++i) {
            removeAt(*element, i, true);
        }
    }
}

void ActionManager::dropTarget(Node* target) {
    const ChangeScope scope(*this);
    Element* element = find(target);
    if (!element) {
        return;
    }
    for (std::size_t i = 0; i < element->actions.size(); ++i) {
        removeAt(*element, i, false);
    }
    // Being dead stops an update() that is in the middle of this element, and erasing the map
    // entry lets the same address start over with a new element.
    element->dead = true;
    _dirty = true;
    _byTarget.erase(target);
}

void ActionManager::removeAllActions() {
    const ChangeScope scope(*this);
    for (auto& element : _elements) {
        for (std::size_t i = 0; i < element->actions.size(); ++i) {
            removeAt(*element, i, true);
        }
        element->dead = true;
    }
    _dirty = true;
    _byTarget.clear();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (Element* element = find(target)) {
        for (Action* action : element->actions) {
            if (action && action->getTag() == tag) {
                return action;
            }
        }
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = find(target);
    if (!element) {
        return 0;
    }
    return static_cast<std::size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                                  [](Action* a) { return a != nullptr; }));
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    std::size_t total = 0;
    for (const auto& [target, element] : _byTarget) {
        total += getNumberOfRunningActionsInTarget(target);
    }
    return total;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* element = find(target)) {
        element->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = find(target)) {
        element->paused = false;
    }
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* element = find(target);
    return element && element->paused;
}

void ActionManager::update(float dt) {
    const ChangeScope scope(*this);
    const std::size_t elementCount = _elements.size();
    for (std::size_t i = 0; i < elementCount; ++i) {
        // Looked up by index on each pass, because a callback that adds a target can reallocate
        // the list. Elements added now lie past elementCount and wait.
        Element* element = _elements[i].get();
        if (element->dead || element->paused) {
            continue;
        }
        // An action may remove its own node (remove-self, a callback); keep the node alive until its
        // actions have been stepped.
        Node* target = element->target;
        target->retain();
        const std::size_t actionCount = element->actions.size();
        // Both flags are checked before each action, so one that pauses or drops its node keeps
        // the later ones from stepping this time.
        for (std::size_t j = 0; j < actionCount && !element->dead && !element->paused; ++j) {
            Action* action = element->actions[j];
            if (!action) {
                continue;
            }
            action->retain();
            action->step(dt);
            // The slot is compared again since step() may already have removed the action; the
            // extra reference keeps isDone() callable after that.
            if (action->isDone() && !element->dead && element->actions[j] == action) {
                removeAt(*element, j, true);
            }
            action->release();
        }
        target->release();
    }
}

void ActionManager::compact() {
    if (!_dirty) {
        return;
    }
    _dirty = false;
    for (auto& element : _elements) {
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
        // An empty element that is paused stays, so the pause still holds for actions added later.
        // Dead elements are skipped because the map may already hold a newer element for the same
        // target.
        if (actions.empty() && !element->dead && !element->paused) {
            _byTarget.erase(element->target);
            element->dead = true;
        }
    }
    _elements.erase(std::remove_if(_elements.begin(), _elements.end(), [](const auto& e) { return e->dead; }),
                    _elements.end());
}

} // namespace engine

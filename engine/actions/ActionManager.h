#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

/// Runs the actions of every node, in the order their targets first received one. Holds a
/// reference to each running action. Adding or removing actions from inside an action is safe;
/// actions added during update() first step in the next one.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Starts `action` on `target`; `paused` applies only when the target has no actions yet.
    void addAction(Action* action, Node* target, bool paused);
    /// Removes the action, calling its stop().
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    /// Forgets the target's actions without calling stop(); for a node being destroyed.
    void dropTarget(Node* target);
    void removeAllActions();

    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    /// Steps every running action of every unpaused target by `dt` (already scaled).
    void update(float dt);

private:
    struct Element;
    class ChangeScope;
    Element* find(const Node* target) const;
    void removeAt(Element& element, std::size_t index, bool callStop);
    void compact();

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _byTarget;
    int _depth = 0;
    // An action was removed since the last compaction.
    bool _dirty = false;
};

} // namespace engine

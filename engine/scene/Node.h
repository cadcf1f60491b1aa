#pragma once

#include "engine/base/AffineTransform.h"
#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"
#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scheduler/Scheduler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class ActionManager;
class AttachedBody;
class Renderer;
class Scene;
class Stage;

/// Basic element of the scene graph. A node owns its children (one reference each), has a
/// transform relative to its parent (position of its anchor point, scale, clockwise rotation in
/// degrees), colour and opacity, and runs actions and timers while it is part of the running scene.
class Node : public Ref {
public:
    Node();
    static constexpr int invalidTag = -1;

    static Node* create();
    ~Node() override;

    /// Set-up of the two-phase creation; subclasses extend it and return false on failure.
    virtual bool init();

    // --- transform -------------------------------------------------------------------------------
    void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    /// The position in the parent's space; a normalised position is resolved against the parent.
    Vec2 getPosition() const;
    void setPositionX(float x);
    void setPositionY(float y);
    float getPositionX() const { return getPosition().x; }
    float getPositionY() const { return getPosition().y; }
    /// Position as a fraction of the parent's content size ((0,0) bottom-left, (1,1) top-right). It
    /// follows later changes of the parent's size until a plain position is set.
    void setNormalizedPosition(const Vec2& fraction);
    Vec2 getNormalizedPosition() const { return _normalizedPosition; }
    bool usesNormalizedPosition() const { return _usesNormalizedPosition; }

    /// Fraction of the content size that position, rotation and scale refer to.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    /// Layers and scenes put their bottom-left corner (not the anchor) at the position.
    void setIgnoreAnchorPointForPosition(bool ignore) { _ignoreAnchorPointForPosition = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { _scaleX = scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    /// The x scale; meaningful as a uniform scale when both axes agree.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    /// Degrees, clockwise.
    void setRotation(float degrees) { _rotation = degrees; }
    float getRotation() const { return _rotation; }

    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    /// World (scene) point → this node's space, origin at the node's bottom-left corner.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// As above, measured from the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    /// The content rectangle in the parent's space (axis-aligned bounds when rotated).
    Rect getBoundingBox() const;
    /// The content rectangle in world space.
    Rect getWorldBoundingBox() const;

    // --- appearance --------------------------------------------------------------------------------
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }
    /// True when this node and every ancestor are visible.
    bool isVisibleInHierarchy() const;

    virtual void setOpacity(uint8_t opacity) { _opacity = opacity; }
    uint8_t getOpacity() const { return _opacity; }
    /// Own opacity multiplied by the ancestors' for as long as each parent cascades its opacity.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { _cascadeOpacity = enabled; }
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }

    virtual void setColor(const Color3B& color) { _color = color; }
    const Color3B& getColor() const { return _color; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { _cascadeColor = enabled; }
    bool isCascadeColorEnabled() const { return _cascadeColor; }

    // --- identity ----------------------------------------------------------------------------------
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }

    // --- hierarchy ---------------------------------------------------------------------------------
    /// Adds a child (taking a reference). Children draw in ascending z-order, equal z-orders in the
    /// order they were added. Null or already-parented children are refused and reported.
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    /// Detaches a child; with cleanup its actions, timers and physics body (and its descendants')
    /// are stopped and dropped.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    /// Direct children only; the first match in draw order.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    /// Children sorted by draw order.
    const std::vector<Node*>& getChildren() const { return _children; }
    std::size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    /// The scene this node belongs to (walking up the parents), or nullptr.
    Scene* getScene() const;
    /// The scheduler, action manager and dispatcher this node uses: its scene's stage, or the
    /// default stage while it is in no scene (see Stage).
    Stage* getStage() const;

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    /// Position among siblings of equal z-order: a counter taken when the node was added.
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }

    // --- life cycle --------------------------------------------------------------------------------
    /// Called when the node becomes part of the running scene (parents before children). Resumes
    /// the node's actions, timers and listeners and runs the on-enter callback.
    virtual void onEnter();
    /// Called when the node leaves the running scene (children first). Pauses actions, timers and
    /// listeners and runs the on-exit callback.
    virtual void onExit();
    void setOnEnterCallback(std::function<void()> callback) { _onEnterCallback = std::move(callback); }
    void setOnExitCallback(std::function<void()> callback) { _onExitCallback = std::move(callback); }
    bool isRunning() const { return _running; }
    /// Stops actions and timers of this node and of every descendant and drops physics bodies.
    virtual void cleanup();

    // --- actions -----------------------------------------------------------------------------------
    /// Starts an action on this node; it steps while the node runs and is not paused.
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- timers ------------------------------------------------------------------------------------
    /// Calls `callback` every `interval` seconds of scaled time (every frame for 0), first after
    /// `delay` when it is positive, otherwise after one interval; `repeat` extra calls after the
    /// first (Scheduler::repeatForever for no end). Scheduling a key again restarts it.
    void schedule(std::function<void(float)> callback, const std::string& key, float interval = 0.0f,
                  unsigned repeat = Scheduler::repeatForever, float delay = 0.0f);
    void scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    /// Removes every timer and the per-frame update of this node.
    void unscheduleAllCallbacks();
    /// Calls update(dt) every frame; lower priorities run first.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt) {}

    /// Freezes this node's actions, timers and bound event listeners (not its children's).
    virtual void pause();
    /// Continues them with exactly the time they had left.
    virtual void resume();
    bool isPaused() const { return _paused; }

    // --- physics -----------------------------------------------------------------------------------
    /// The node owns the body; replacing it detaches the old one.
    void setPhysicsBody(AttachedBody* body);
    AttachedBody* getPhysicsBody() const { return _physicsBody; }

    // --- drawing -----------------------------------------------------------------------------------
    /// Draws this node and its subtree: children of negative z-order behind it, the rest in front.
    /// Invisible nodes skip their whole subtree.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                       const Color3B& parentColor);
    /// What the node itself shows; `transform` maps node space to world space, `color` carries the
    /// displayed colour and opacity.
    virtual void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {}

    /// Calls `fn` on every node of the subtree in draw order (back to front), this node included.
    /// `fn` must not add or remove nodes.
    void walkInDrawOrder(const std::function<void(Node*)>& fn);

protected:
    /// Hooks for subclasses that lay out from their content size (labels, layers).
    virtual void onContentSizeChanged() {}

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, bool cleanup);
    bool schedulingPaused() const { return !_running || _paused; }
    Scheduler* scheduler() const;
    ActionManager* actionManager() const;

    Vec2 _position;
    Vec2 _normalizedPosition;
    bool _usesNormalizedPosition = false;
    Vec2 _anchorPoint;
    bool _ignoreAnchorPointForPosition = false;
    Size _contentSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    // Cosine and sine of _trigRotation: a rotation that did not change costs no trigonometry per frame.
    mutable float _trigRotation = 0.0f;
    mutable float _cos = 1.0f;
    mutable float _sin = 0.0f;

    bool _visible = true;
    uint8_t _opacity = 255;
    Color3B _color;
    bool _cascadeOpacity = false;
    bool _cascadeColor = false;

    int _tag = invalidTag;
    std::string _name;

    Node* _parent = nullptr;
    std::vector<Node*> _children;
    int _localZOrder = 0;
    uint64_t _orderOfArrival = 0;

    bool _running = false;
    bool _paused = false;
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;

    AttachedBody* _physicsBody = nullptr;
};

} // namespace engine

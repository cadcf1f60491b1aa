/*
 * Keeps a tree of reference-counted nodes and carries transforms, colour, life cycle and drawing
 * through it. A parent holds one reference to each child and keeps its list sorted by z-order,
 * then arrival, so visit() can draw straight through it. Entering and leaving the running scene
 * pass down the tree and resume or pause the node's timers and actions, which live in the stage's
 * managers under the node's address. Callbacks may change the tree while it is being walked, so
 * the life-cycle methods work on retained copies of the child list.
 */
#include "engine/scene/Node.h"

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/AttachedBody.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Stage.h"
#include "engine/scheduler/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Shared by all nodes and only ever raised, so among equal z-orders the node added later draws
// later.
uint64_t nextOrderOfArrival = 1;

bool drawsBefore(const Node* a, const Node* b) {
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}
} // namespace

Node::Node() = default;

Node* Node::create() {
    return createObject<Node>();
}

bool Node::init() {
    return true;
}

Node::~Node() {
    // Being destroyed, a node is in no scene any more (its parent would hold it): the default stage.
    Stage* stage = Stage::getDefault();
    // The managers know this node by its address, so their entries have to go before the memory
    // does.
    stage->getActionManager()->dropTarget(this);
    stage->getScheduler()->unscheduleAllForTarget(this);
    stage->getEventDispatcher()->removeEventListenersForTarget(this);
    for (Node* child : _children) {
        // A child that someone else still holds lives on, and must not keep a pointer to this
        // node.
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    if (_physicsBody) {
        _physicsBody->onDetach();
        _physicsBody->release();
        _physicsBody = nullptr;
    }
}

// --- transform ---------------------------------------------------------------------------------------

void Node::setPosition(const Vec2& position) {
    _position = position;
    _usesNormalizedPosition = false;
}

Vec2 Node::getPosition() const {
    // Worked out on each call, so it follows the parent's size: (0.5, 0.5) in an 800 x 600 parent
    // gives (400, 300), and without a parent (0, 0).
    if (_usesNormalizedPosition) {
        Size parentSize = _parent ? _parent->getContentSize() : Size{};
        return {_normalizedPosition.x * parentSize.width, _normalizedPosition.y * parentSize.height};
    }
    return _position;
}

void Node::setPositionX(float x) {
    // Reading y through getPosition() turns a normalized position into a fixed one: the y of the
    // moment is kept and no longer follows the parent.
    setPosition(Vec2{x, getPosition().y});
}

void Node::setPositionY(float y) {
    setPosition(Vec2{getPosition().x, y});
}

void Node::setNormalizedPosition(const Vec2& fraction) {
    _normalizedPosition = fraction;
    _usesNormalizedPosition = true;
}

void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
}

Vec2 Node::getAnchorPointInPoints() const {
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

void Node::setContentSize(const Size& size) {
    // onContentSizeChanged() runs only on a real change.
    if (size == _contentSize) {
        return;
    }
    _contentSize = size;
    onContentSizeChanged();
}

void Node::setScale(float scale) {
    _scaleX = scale;
    _scaleY = scale;
}

void Node::setScale(float scaleX, float scaleY) {
    _scaleX = scaleX;
    _scaleY = scaleY;
}

// Maps node space to the parent's. For a 100 x 50 node with anchor (0.5, 0.5), scale 2, no
// rotation and position (200, 100), the anchor is (50, 25) and the translation (100, 50), so the
// node's centre lands on the position.
AffineTransform Node::getNodeToParentTransform() const {
    const Vec2 anchor = getAnchorPointInPoints();
    Vec2 position = getPosition();
    // Moving the target by the anchor offset puts the unscaled, unrotated bottom-left corner on
    // the position.
    if (_ignoreAnchorPointForPosition) {
        position += anchor;
    }
    // Sine and cosine are kept for the angle they were computed for, so a node that does not turn
    // skips the trigonometry.
    if (_rotation != _trigRotation) {
        const AffineTransform r = AffineTransform::rotationDegrees(_rotation);
        _cos = r.a;
        _sin = r.c;
        _trigRotation = _rotation;
    }
    AffineTransform t{_cos, -_sin, _sin, _cos, 0.0f, 0.0f};
    t.a *= _scaleX;
    t.b *= _scaleX;
    t.c *= _scaleY;
    t.d *= _scaleY;
    // Rotation and scale happen about the anchor point, which lands on the position.
    t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent) {
        // The ancestor goes on the left: a point passes through the node's own transform first and
        // the root's last.
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The AR variants measure from the anchor point instead of the bottom-left corner.
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect{0, 0, _contentSize.width, _contentSize.height});
}

Rect Node::getWorldBoundingBox() const {
    return getNodeToWorldTransform().apply(Rect{0, 0, _contentSize.width, _contentSize.height});
}

// --- appearance -------------------------------------------------------------------------------------

bool Node::isVisibleInHierarchy() const {
    for (const Node* n = this; n; n = n->_parent) {
        if (!n->_visible) {
            return false;
        }
    }
    return true;
}

uint8_t Node::getDisplayedOpacity() const {
    unsigned value = _opacity;
    // The walk ends at the first ancestor that does not cascade, even if one above it does.
    // Opacity 200 under a cascading parent of 128 gives 200 * 128 / 255 = 100, rounded down.
    for (const Node* p = _parent; p && p->_cascadeOpacity; p = p->_parent) {
        value = value * p->_opacity / 255;
    }
    return static_cast<uint8_t>(value);
}

Color3B Node::getDisplayedColor() const {
    unsigned r = _color.r, g = _color.g, b = _color.b;
    for (const Node* p = _parent; p && p->_cascadeColor; p = p->_parent) {
        r = r * p->_color.r / 255;
        g = g * p->_color.g / 255;
        b = b * p->_color.b / 255;
    }
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

// --- hierarchy --------------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    addChild(child, child ? child->_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    addChild(child, localZOrder);
    // Skips the tag when the child was refused because it has another parent, or was removed again
    // during its onEnter().
    if (child && child->_parent == this) {
        child->_tag = tag;
    }
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChild(child, localZOrder);
    if (child && child->_parent == this) {
        child->_name = name;
    }
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        ErrorLog::reportOnce("addChild: null child refused");
        return;
    }
    if (child->_parent || child == this) {
        ErrorLog::reportOnce("addChild: a node that already has a parent was refused (name '" + child->_name +
                             "')");
        return;
    }
    child->retain();
    child->_parent = this;
    // A node added again gets a new number and so goes behind its siblings of equal z-order in the
    // list.
    child->_orderOfArrival = nextOrderOfArrival++;
    insertChild(child, localZOrder);
    // Comes last because onEnter() finds its stage through the parent chain and may itself change
    // the tree.
    if (_running) {
        child->onEnter();
    }
}

// Needs `_children` sorted and the child not in it; the new z-order is set first because the
// search compares by it. A newcomer with z 0 joining 0, 0, 5 goes in before the 5.
void Node::insertChild(Node* child, int localZOrder) {
    child->_localZOrder = localZOrder;
    auto pos = std::upper_bound(_children.begin(), _children.end(), child, drawsBefore);
    _children.insert(pos, child);
}

void Node::setLocalZOrder(int z) {
    if (z == _localZOrder) {
        return;
    }
    if (!_parent) {
        _localZOrder = z;
        return;
    }
    auto& siblings = _parent->_children;
    // The node leaves the list before its z-order changes, otherwise the list would be unsorted
    // during the search. Its arrival number stays, so it takes its old rank among equals.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    _parent->insertChild(this, z);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) {
        return;
    }
    detachChild(child, cleanup);
}

void Node::detachChild(Node* child, bool cleanup) {
    // Keep the child alive through its exit callbacks, which may release other references to it.
    child->retain();
    // Exit and clean-up run while the child is still attached, so that scheduler() and
    // actionManager() reach its scene's stage and not the default one.
    if (child->_running) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // The callbacks may have removed the child already, so it is looked up afresh; the parent's
    // reference is then not released twice.
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end() && child->_parent == this) {
        _children.erase(it);
        child->_parent = nullptr;
        child->release();
    }
    // Gives back the guard reference, which may destroy the child.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren(bool cleanup) {
    // Callbacks can change `_children` or drop other siblings, so the loop runs over a copy that
    // holds a reference to each.
    std::vector<Node*> children = _children;
    for (Node* child : children) {
        child->retain();
    }
    for (Node* child : children) {
        // A callback for an earlier sibling may have taken this one out or moved it elsewhere.
        if (child->_parent == this) {
            detachChild(child, cleanup);
        }
        child->release();
    }
}

void Node::removeFromParent(bool cleanup) {
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

Stage* Node::getStage() const {
    const Scene* scene = getScene();
    // A tree whose root is no Scene uses the default stage, so timers and actions work on a node
    // not yet added to one.
    return scene ? scene->getStage() : Stage::getDefault();
}

Scheduler* Node::scheduler() const {
    return getStage()->getScheduler();
}

ActionManager* Node::actionManager() const {
    return getStage()->getActionManager();
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) {
        n = n->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- life cycle -------------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the callbacks, so that addChild() called from one enters the new child at once.
    _running = true;
    if (!_paused) {
        scheduler()->resumeTarget(this);
        actionManager()->resumeTarget(this);
    }
    if (_physicsBody) {
        _physicsBody->onNodeEnter();
    }
    if (_onEnterCallback) {
        _onEnterCallback();
    }
    // A child added or removed by an on-enter callback is handled by addChild/removeChild itself.
    std::vector<Node*> children = _children;
    for (Node* child : children) {
        child->retain();
    }
    for (Node* child : children) {
        // Leaves out children that were removed or have already entered, and stops entering more
        // if a callback took this node out of the running scene.
        if (child->_parent == this && _running && !child->_running) {
            child->onEnter();
        }
        child->release();
    }
}

void Node::onExit() {
    std::vector<Node*> children = _children;
    for (Node* child : children) {
        child->retain();
    }
    // Children exit first, while this node still counts as running and its own timers are not yet
    // paused.
    for (Node* child : children) {
        if (child->_parent == this && child->_running) {
            child->onExit();
        }
        child->release();
    }
    _running = false;
    scheduler()->pauseTarget(this);
    actionManager()->pauseTarget(this);
    if (_physicsBody) {
        _physicsBody->onNodeExit();
    }
    if (_onExitCallback) {
        _onExitCallback();
    }
}

// Drops actions and timers for the whole subtree, whether or not it is running, but leaves the
// tree itself intact.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    if (_physicsBody) {
        _physicsBody->onNodeCleanup();
    }
    std::vector<Node*> children = _children;
    for (Node* child : children) {
        child->retain();
    }
    for (Node* child : children) {
        child->cleanup();
        child->release();
    }
}

// --- actions ------------------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) {
        return nullptr;
    }
    // The paused state goes along with the action; a paused target is resumed by onEnter(), or by
    // resume() on a running node.
    actionManager()->addAction(action, this, schedulingPaused());
    return action;
}

void Node::stopAction(Action* action) {
    actionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    actionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActions() {
    actionManager()->removeAllActionsFromTarget(this);
}

Action* Node::getActionByTag(int tag) const {
    return actionManager()->getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return actionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- timers -------------------------------------------------------------------------------------------

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval,
                    unsigned repeat, float delay) {
    scheduler()->schedule(std::move(callback), this, interval, repeat, delay, schedulingPaused(), key);
}

void Node::scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay) {
    scheduler()->schedule(std::move(callback), this, 0.0f, 0, delay, schedulingPaused(), key);
}

void Node::unschedule(const std::string& key) {
    scheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    scheduler()->unscheduleAllForTarget(this);
}

void Node::scheduleUpdate(int priority) {
    // The callback holds a plain pointer and no reference, so the entry must not outlive the node.
    scheduler()->scheduleUpdate(this, priority, schedulingPaused(), [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() {
    scheduler()->unscheduleUpdate(this);
}

void Node::pause() {
    // Remembered so that a later onEnter() does not resume the node. Children are not paused.
    _paused = true;
    scheduler()->pauseTarget(this);
    actionManager()->pauseTarget(this);
}

void Node::resume() {
    _paused = false;
    // Outside a running scene only the flag is cleared, and onEnter() does the resuming.
    if (_running) {
        scheduler()->resumeTarget(this);
        actionManager()->resumeTarget(this);
    }
}

// --- physics ------------------------------------------------------------------------------------------

void Node::setPhysicsBody(AttachedBody* body) {
    // Without this, setting the same body again could release its last reference before retaining
    // it.
    if (body == _physicsBody) {
        return;
    }
    if (_physicsBody) {
        // The old body hears of the exit before it is detached, while getNode() still answers.
        if (_running) {
            _physicsBody->onNodeExit();
        }
        _physicsBody->onDetach();
        _physicsBody->release();
    }
    _physicsBody = body;
    if (body) {
        body->retain();
        // Attached before it is told of the scene, so that onNodeEnter() can use getNode().
        body->onAttach(this);
        if (_running) {
            body->onNodeEnter();
        }
    }
}

// --- drawing ------------------------------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                 const Color3B& parentColor) {
    // Hides the whole subtree, as the children are reached only from here.
    if (!_visible) {
        return;
    }
    const AffineTransform world = parentTransform * getNodeToParentTransform();
    // 128 under a parent opacity of 128 gives 64.
    const uint8_t opacity = static_cast<uint8_t>(unsigned(_opacity) * parentOpacity / 255);
    const Color3B color{static_cast<uint8_t>(unsigned(_color.r) * parentColor.r / 255),
                        static_cast<uint8_t>(unsigned(_color.g) * parentColor.g / 255),
                        static_cast<uint8_t>(unsigned(_color.b) * parentColor.b / 255)};
    // Without cascading, children start from full opacity and white, as if they had no ancestors
    // to tint them.
    const uint8_t childOpacity = _cascadeOpacity ? opacity : 255;
    const Color3B childColor = _cascadeColor ? color : Color3B::white();

    std::size_t i = 0;
    // The list is sorted, so children with negative z-order come first and are drawn behind this
    // node. The second loop carries on from the same index, and children at 0 and above land in
    // front.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        _children[i]->visit(renderer, world, childOpacity, childColor);
    }
    draw(renderer, world, Color4B{color, opacity});
    for (; i < _children.size(); ++i) {
        _children[i]->visit(renderer, world, childOpacity, childColor);
    }
}

// Follows the order of visit() but includes hidden nodes. It walks the live lists by index, so
// `fn` must not add, remove or reorder nodes.
void Node::walkInDrawOrder(const std::function<void(Node*)>& fn) {
    std::size_t i = 0;
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        _children[i]->walkInDrawOrder(fn);
    }
    fn(this);
    for (; i < _children.size(); ++i) {
        _children[i]->walkInDrawOrder(fn);
    }
}

} // namespace engine

/*
 * Pins down how the scene graph behaves: transforms, draw order, cascading opacity and colour,
 * enter and exit, reference counting and timers. Tests build a small tree and, where time or
 * lifetime matters, run a scene in the harness and step it by frames. A node from create() belongs
 * to the autorelease pool until a parent or a RefPtr retains it, so whatever must survive a frame
 * has to be attached or held first. Counters and log strings captured by callbacks show what ran
 * and in which order.
 */
#include "engine/scene/Node.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveBy.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/app/Director.h"
#include "engine/scene/AttachedBody.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;

class Nodes : public ::testing::Test {
protected:
    testsupport::EngineHarness harness;
};

TEST_F(Nodes, TransformPlacesTheAnchorAtThePositionAndRotatesClockwise) {
    Node* parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2.0f);
    Node* child = Node::create();
    child->setContentSize(Size{40, 20});
    child->setAnchorPoint(anchorMiddle);
    child->setPosition(10, 0);
    child->setRotation(90);
    parent->addChild(child);

    struct Case {
        Vec2 local;
        Vec2 world;
    };
    // Child centre (20, 10) sits on (10, 0) in the parent, i.e. (120, 200) in the world. A quarter
    // turn clockwise sends the child's +x to -y; the parent doubles everything.
    for (const Case c : {Case{{20, 10}, {120, 200}}, Case{{40, 10}, {120, 160}}, Case{{20, 20}, {140, 200}},
                         Case{{0, 0}, {100, 240}}}) {
        // Trace of (40, 10): it lies (20, 0) from the anchor, turns to (0, -20), moves with the
        // position to (10, -20), doubles to (20, -40) and lands on (120, 160). The inverse has to
        // lead back to the local point.
        EXPECT_TRUE(child->convertToWorldSpace(c.local).fuzzyEquals(c.world, 1e-3f))
            << c.local.x << "," << c.local.y;
        EXPECT_TRUE(child->convertToNodeSpace(c.world).fuzzyEquals(c.local, 1e-3f));
    }
    EXPECT_TRUE(child->convertToNodeSpaceAR(Vec2{120, 200}).fuzzyEquals(Vec2{0, 0}, 1e-3f));
    // The box is in the parent's space, before the parent's own scale: corner (0, 0) goes to (0,
    // 20) and corner (40, 20) to (20, -20), so the 40x20 node spans 20x40.
    Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 0, 1e-3);
    EXPECT_NEAR(box.getMaxX(), 20, 1e-3);
    EXPECT_NEAR(box.getMinY(), -20, 1e-3);
    EXPECT_NEAR(box.getMaxY(), 20, 1e-3);
}

TEST_F(Nodes, LayersPutTheirCornerAtThePositionAndFillTheDesignArea) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), (Size{540, 960}));
    layer->setPosition(10, 20);
    EXPECT_TRUE(layer->convertToWorldSpace(Vec2{0, 0}).fuzzyEquals(Vec2{10, 20}, 1e-4f));
    layer->setScale(0.5f); // about the centre
    // (270, 480) is the centre, the one point that scaling leaves in place, so only the position
    // (10, 20) shifts it.
    EXPECT_TRUE(layer->convertToWorldSpace(Vec2{270, 480}).fuzzyEquals(Vec2{280, 500}, 1e-3f));
}

TEST_F(Nodes, NormalisedPositionFollowsTheParentSize) {
    Node* parent = Node::create();
    parent->setContentSize(Size{200, 100});
    Node* child = Node::create();
    child->setNormalizedPosition(Vec2{0.5f, 0.98f});
    EXPECT_EQ(child->getPosition(), (Vec2{0, 0})) << "no parent yet";
    parent->addChild(child);
    EXPECT_TRUE(child->getPosition().fuzzyEquals(Vec2{100, 98}, 1e-4f));
    // The fractions are applied again to the new size: 0.5 * 400 = 200 and 0.98 * 0 = 0.
    parent->setContentSize(Size{400, 0});
    EXPECT_TRUE(child->getPosition().fuzzyEquals(Vec2{200, 0}, 1e-4f));
    child->setPosition(5, 6);
    parent->setContentSize(Size{10, 10});
    EXPECT_EQ(child->getPosition(), (Vec2{5, 6})) << "a plain position ends the normalised one";
}

TEST_F(Nodes, ChildrenSortByZOrderThenArrival) {
    Node* parent = Node::create();
    std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    std::vector<int> z = {1, 0, 1, -1, 0};
    for (std::size_t i = 0; i < names.size(); ++i) {
        parent->addChild(Node::create(), z[i], names[i]);
    }
    auto order = [&] {
        std::string s;
        parent->walkInDrawOrder([&](Node* n) { s += n == parent ? "P" : n->getName(); });
        return s;
    };
    // Negative z comes before the parent: d (-1), then P, then b and e (0) in order of arrival,
    // then a and c (1).
    EXPECT_EQ(order(), "dPbeac");
    parent->getChildByName("a")->setLocalZOrder(0);
    EXPECT_EQ(order(), "dPabec") << "a keeps its arrival: it was added before b and e";
    parent->getChildByName("b")->setLocalZOrder(2);
    EXPECT_EQ(order(), "dPaecb");
    // None of the children was given a tag and d was added fourth, so the lookup goes by sorted
    // order, not by arrival.
    EXPECT_EQ(parent->getChildByTag(Node::invalidTag)->getName(), "d");
}

TEST_F(Nodes, OpacityAndColourCascadeOnlyWhereEnabled) {
    Node* root = Node::create();
    Node* mid = Node::create();
    Node* leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    root->setOpacity(128);
    mid->setOpacity(128);
    leaf->setColor(Color3B{200, 100, 50});
    mid->setColor(Color3B{128, 255, 0});
    // The flag sits on the node that passes its value down, so mid's 128 does not reach leaf yet.
    // With both flags on, 128 * 128 / 255 gives 64. Colour works per channel: 200 * 128 / 255 =
    // 100, and 50 * 0 = 0.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 255);
    mid->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 128);
    root->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 64);
    EXPECT_EQ(leaf->getDisplayedColor(), (Color3B{200, 100, 50}));
    mid->setCascadeColorEnabled(true);
    EXPECT_EQ(leaf->getDisplayedColor(), (Color3B{100, 100, 0}));
}

TEST_F(Nodes, VisibilityInHierarchyNeedsEveryAncestorVisible) {
    Node* root = Node::create();
    Node* leaf = Node::create();
    root->addChild(leaf);
    EXPECT_TRUE(leaf->isVisibleInHierarchy());
    root->setVisible(false);
    EXPECT_FALSE(leaf->isVisibleInHierarchy());
    EXPECT_TRUE(leaf->isVisible());
}

TEST_F(Nodes, EnterAndExitReachTheWholeSubtreeOnce) {
    Scene* scene = Scene::create();
    harness.run(scene);
    std::string log;
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOnEnterCallback([&] { log += "P+"; });
    child->setOnEnterCallback([&] { log += "c+"; });
    parent->setOnExitCallback([&] { log += "P-"; });
    child->setOnExitCallback([&] { log += "c-"; });
    // Attaching to a running scene enters the parent before the child; removal runs the other way,
    // child first.
    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    parent->removeFromParent();
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(log, "P+c+c-P-");
}

TEST_F(Nodes, RefusesNullAndAlreadyParentedChildren) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* child = Node::create();
    a->addChild(child);
    b->addChild(child);
    b->addChild(nullptr);
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
}

class Counted : public Node {
public:
    static int live;
    Counted() { ++live; }
    ~Counted() override { --live; }
    static Counted* create() {
        auto* n = new Counted();
        n->init();
        // The pool takes over the reference from new, so a node that nobody retains goes when the
        // pool is emptied.
        n->autorelease();
        return n;
    }
};
int Counted::live = 0;

TEST_F(Nodes, AutoreleasedObjectsNotRetainedAreFreedAtTheEndOfTheFrame) {
    Scene* scene = Scene::create();
    harness.run(scene);
    // Taken once the scene is running, so before + 1 later means that only kept is left and the
    // ten DelayTime actions went with their nodes.
    const long before = Ref::getLiveCount();
    Counted::live = 0;
    Counted* kept = Counted::create();
    scene->addChild(kept);
    for (int i = 0; i < 10; ++i) {
        Counted::create()->runAction(DelayTime::create(5.0f));
    }
    EXPECT_EQ(Counted::live, 11);
    harness.stepFrames(1);
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(Ref::getLiveCount(), before + 1);
    // The pool's reference went with the stepped frame, so this removal destroys kept at once and
    // the pointer must not be used afterwards.
    kept->removeFromParent();
    EXPECT_EQ(Counted::live, 0) << "the graph held the last reference";
}

TEST_F(Nodes, RemovingWithCleanupStopsActionsAndTimersOfTheSubtree) {
    Scene* scene = Scene::create();
    harness.run(scene);
    // The RefPtr keeps the subtree alive while it is out of the scene between removal and
    // re-adding.
    RefPtr<Node> parent(Node::create());
    Node* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int ticks = 0;
    // An interval of 0.0f fires on every frame, so ticks counts the frames stepped until clean-up.
    child->schedule([&](float) { ++ticks; }, "tick", 0.0f);
    child->runAction(MoveBy::create(1.0f, Vec2{60, 0}));
    harness.stepFrames(1);
    parent->removeFromParent(false);
    scene->addChild(parent);
    harness.stepFrames(1);
    EXPECT_EQ(ticks, 2) << "without clean-up they continue";
    parent->removeFromParent(true);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isScheduled("tick"));
    scene->addChild(parent);
    harness.stepFrames(3);
    EXPECT_EQ(ticks, 2);
}

class RecordingBody : public AttachedBody {
public:
    std::string* log;
    explicit RecordingBody(std::string* l) : log(l) {}
    void onNodeEnter() override { *log += "enter "; }
    void onNodeExit() override { *log += "exit "; }
    void onNodeCleanup() override { *log += "cleanup "; }
};

TEST_F(Nodes, PhysicsBodyHearsTheNodeLifeAndDiesWithIt) {
    Scene* scene = Scene::create();
    harness.run(scene);
    std::string log;
    const long before = Ref::getLiveCount();
    Node* node = Node::create();
    auto* body = new RecordingBody(&log);
    node->setPhysicsBody(body);
    // The node holds its own reference by now, so dropping the creator's leaves the node as the
    // body's only owner.
    body->release();
    EXPECT_EQ(body->getNode(), node);
    scene->addChild(node);
    node->removeFromParent(true);
    EXPECT_EQ(log, "enter exit cleanup ");
    // The pool still has the reference from create(); it must go before the live count can fall
    // back.
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Ref::getLiveCount(), before) << "node and body are both gone";
}

} // namespace

namespace {
TEST_F(Nodes, PausingANodeFreezesItsTimersAndUpdateAndResumeKeepsTheRemainingTime) {
    Scene* scene = Scene::create();
    harness.run(scene);
    class Ticker : public Node {
    public:
        int updates = 0;
        void update(float) override { ++updates; }
    };
    auto* node = new Ticker();
    node->autorelease();
    scene->addChild(node);
    int fired = 0;
    // Both timers add to one counter, 1 for this one and 100 for the other, so the total tells how
    // often each fired.
    node->scheduleOnce([&](float) { ++fired; }, "once", 1.0f);
    node->scheduleUpdate();
    harness.stepFrames(45);
    node->pause();
    harness.stepFrames(600);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(node->updates, 45);
    // Scheduling while paused stays paused too.
    node->schedule([&](float) { fired += 100; }, "every", 0.0f);
    harness.stepFrames(5);
    EXPECT_EQ(fired, 0);
    node->resume();
    harness.stepFrames(14);
    // 14 frames give 14 * 100 = 1400. The 15th adds another 100 and the once timer's 1, since 45 +
    // 15 = 60 frames make up its second; the paused frames count for nothing.
    EXPECT_EQ(fired, 1400);
    harness.stepFrames(1);
    EXPECT_EQ(fired, 1501) << "the once timer had exactly 15 frames left";
    EXPECT_EQ(node->updates, 60);
}
} // namespace

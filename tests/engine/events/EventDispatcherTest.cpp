/*
 * Checks who hears an event, and in what order, for touches, keys and custom events. The fixture
 * puts a scene on stage first, because a listener tied to a node hears nothing while that node is
 * off it. Tests then send input through the harness or dispatchCustomEvent() and read the result
 * from a log string or from counters. Several of them remove nodes or listeners, some from inside
 * a callback, and check what is still called and what stays registered.
 */
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace engine;

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        harness.run(scene);
    }
    EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    /// A touch listener on `node` that logs "<name><phase>" and claims when `claim` is true.
    EventListenerTouchOneByOne* touchLogger(Node* node, const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // The name and the claim are copied into the callbacks, which run after this call's
        // parameters are gone. The returned claim decides whether this listener gets the later
        // phases of the touch.
        l->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log += name + "b ";
            return claim;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log += name + "m "; };
        l->onTouchEnded = [this, name](Touch*, Event*) { log += name + "e "; };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log += name + "c "; };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }

    testsupport::EngineHarness harness;
    Scene* scene = nullptr;
    std::string log;
};

TEST_F(Events, FrontNodeFirstAndASwallowedClaimHidesTheTouchFromNodesBehind) {
    struct Case {
        bool frontClaims;
        bool frontSwallows;
        const char* expected;
    };
    // The back node claims in every case. In the last one the front node wants to swallow but does
    // not claim, so its flag has no effect: the back node gets the touch, and the front one hears
    // nothing after the began.
    const Case cases[] = {
        {true, true, "Fb Fm Fe "},
        {true, false, "Fb Bb Fm Bm Fe Be "},
        {false, true, "Fb Bb Bm Be "},
    };
    for (const Case& c : cases) {
        Node* back = Node::create();
        Node* front = Node::create();
        // The front node is added first but its listener is registered last, so neither order can
        // explain the front node being asked first; only the higher child order does.
        scene->addChild(front, 2);
        scene->addChild(back, 1);
        touchLogger(back, "B", true, true);
        touchLogger(front, "F", c.frontClaims, c.frontSwallows);
        log.clear();
        harness.touchBegan(Vec2{10, 10});
        harness.touchMoved(Vec2{20, 10});
        harness.touchEnded(Vec2{20, 10});
        EXPECT_EQ(log, c.expected);
        back->removeFromParent();
        front->removeFromParent();
        // Ends the frame so that the removed nodes are freed with their listeners before the next
        // case adds its own pair.
        harness.stepFrames(1);
    }
}

TEST_F(Events, FixedPrioritiesSurroundTheSceneGraph) {
    Node* node = Node::create();
    scene->addChild(node);
    touchLogger(node, "N", false, false);
    auto fixed = [this](const std::string& name, int priority) {
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this, name](Touch*, Event*) {
            log += name + " ";
            // No listener claims the touch, so it travels on through all four and each logs
            // exactly once.
            return false;
        };
        dispatcher()->addEventListenerWithFixedPriority(l, priority);
    };
    // Registered as 5, -5, 1 but called as -5, node, 1, 5: negative priorities come before the
    // scene graph, positive ones after it, and the lower number goes first.
    fixed("late", 5);
    fixed("early", -5);
    fixed("mid", 1);
    harness.touchBegan(Vec2{});
    EXPECT_EQ(log, "early Nb mid late ");
}

TEST_F(Events, ListenersOfPausedOrOffStageNodesGetNothing) {
    Node* node = Node::create();
    scene->addChild(node);
    touchLogger(node, "N", true, true);
    int custom = 0, keys = 0;
    auto* c = EventListenerCustom::create("EventPing", [&](EventCustom*) { ++custom; });
    dispatcher()->addEventListenerWithSceneGraphPriority(c, node);
    auto* k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](KeyCode, Event*) { ++keys; };
    dispatcher()->addEventListenerWithSceneGraphPriority(k, node);

    auto sendAll = [&] {
        harness.tap(Vec2{});
        dispatcher()->dispatchCustomEvent("EventPing");
        harness.key(KeyCode::Back);
    };
    node->pause();
    sendAll();
    node->resume();
    // The extra reference keeps the node alive while it has no parent. Passing false leaves its
    // listeners registered, so they answer again once the node is added back.
    node->retain();
    node->removeFromParent(false);
    sendAll();
    // Covers both silent rounds, the paused one and the one off the stage.
    EXPECT_EQ(log, "");
    EXPECT_EQ(custom, 0);
    EXPECT_EQ(keys, 0);
    scene->addChild(node);
    node->release();
    sendAll();
    // Exactly one of each: the events sent during the silent rounds are lost, not kept for later.
    EXPECT_EQ(log, "Nb Ne ");
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(keys, 1);
}

TEST_F(Events, ListenersGoAwayWithTheirNode) {
    // Compared against a starting count, so listeners registered by others do not matter.
    const std::size_t before = dispatcher()->getListenerCount();
    Node* node = Node::create();
    scene->addChild(node);
    touchLogger(node, "N", true, true);
    EXPECT_EQ(dispatcher()->getListenerCount(), before + 1);
    node->removeFromParent();
    // Sent before the frame ends, so leaving the scene must silence the listener at once, without
    // waiting for the node to be freed.
    harness.tap(Vec2{});
    harness.stepFrames(1); // the node is freed at the end of the frame
    EXPECT_EQ(dispatcher()->getListenerCount(), before);
    EXPECT_EQ(log, "");
}

TEST_F(Events, RemovingListenersDuringADispatchIsSafe) {
    int selfCalls = 0, otherCalls = 0, addedCalls = 0;
    EventListenerCustom* other = nullptr;
    // Both pointers are captured by reference because they get their values only after this
    // callback is created. Copies would miss the listeners they are meant to remove.
    EventListenerCustom* self = dispatcher()->addCustomEventListener("EventX", [&](EventCustom*) {
        ++selfCalls;
        // Drops the dispatcher's hold on a listener whose callback is still running and still
        // needs its captures for the lines below.
        dispatcher()->removeEventListener(self);
        dispatcher()->removeEventListener(other);
        dispatcher()->addCustomEventListener("EventX", [&](EventCustom*) { ++addedCalls; });
    });
    other = dispatcher()->addCustomEventListener("EventX", [&](EventCustom*) { ++otherCalls; });
    harness.stepFrames(1); // the pool lets go of the listeners: only the dispatcher holds them now
    dispatcher()->dispatchCustomEvent("EventX");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0) << "removed before its turn";
    EXPECT_EQ(addedCalls, 0) << "added during the dispatch";
    // Only the added listener is left. With the first one gone nobody adds another, so the count
    // ends at 1.
    dispatcher()->dispatchCustomEvent("EventX");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(addedCalls, 1);
}

TEST_F(Events, ANodeRemovedInsideItsOwnTouchCallbackIsSafe) {
    Node* node = Node::create();
    scene->addChild(node);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        node->removeFromParent();
        return true;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    // Lets the pool drop its references, so the callback removes a node that nothing but the scene
    // is holding.
    harness.stepFrames(1);
    harness.touchBegan(Vec2{});
    // The touch was claimed, so its end arrives for a listener whose node has already left the
    // scene.
    harness.touchEnded(Vec2{});
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(Events, CustomEventsReachOnlyTheirNameAndCarryIt) {
    std::string seen;
    dispatcher()->addCustomEventListener("EventGameComplete",
                                         [&](EventCustom* e) { seen += e->getEventName(); });
    // Shares its beginning with the name listened for, so a match on part of the name would show.
    dispatcher()->dispatchCustomEvent("EventGameBoss");
    EXPECT_EQ(seen, "");
    dispatcher()->dispatchCustomEvent("EventGameComplete");
    EXPECT_EQ(seen, "EventGameComplete");
    dispatcher()->removeCustomEventListeners("EventGameComplete");
    dispatcher()->dispatchCustomEvent("EventGameComplete");
    // A further delivery would have appended the name a second time.
    EXPECT_EQ(seen, "EventGameComplete");
}

TEST_F(Events, TouchesCarryDesignPointsAndDeltas) {
    Node* node = Node::create();
    scene->addChild(node);
    Vec2 start, delta;
    auto* l = EventListenerTouchOneByOne::create();
    // Without a claim, the moves below would not reach this listener.
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    l->onTouchMoved = [&](Touch* t, Event*) {
        start = t->getStartLocation();
        delta = t->getDelta();
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    harness.touchBegan(Vec2{100, 200});
    harness.touchMoved(Vec2{110, 190});
    harness.touchMoved(Vec2{130, 180});
    // The start stays at the first point through both moves, while the delta counts from the
    // previous one: 130 - 110 = 20 and 180 - 190 = -10. Measured from the start it would be 30 and
    // -20.
    EXPECT_EQ(start, (Vec2{100, 200}));
    EXPECT_EQ(delta, (Vec2{20, -10}));
}

} // namespace

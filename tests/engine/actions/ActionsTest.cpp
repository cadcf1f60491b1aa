/*
 * Starts actions on nodes, steps the engine in fixed frames of 1/60 s and reads the nodes back to
 * check timing, end values, stopping and cloning. Expected frame counts are the duration divided
 * by the scaled frame time, and several tests stop one frame short of the end, then step once more
 * to pin the exact frame. Later tests stop actions from inside callbacks, which re-enters the
 * action manager during its own update.
 */
#include "engine/actions/ActionFloat.h"
#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateBy.h"
#include "engine/actions/RotateTo.h"
#include "engine/actions/ScaleBy.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/actions/TintTo.h"
#include "engine/base/Create.h"
#include "engine/base/RefPtr.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace {

using namespace engine;

// Each test gets a fresh harness, scene and node. The node is a plain pointer kept alive by its
// parent, so a test that removes it and reads it afterwards must hold it in a RefPtr first.
class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        node = Node::create();
        scene->addChild(node);
        harness.run(scene);
    }
    void setTimeScale(float s) { Director::getInstance()->getScheduler()->setTimeScale(s); }

    testsupport::EngineHarness harness;
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(Actions, DelayLastsItsDurationInScaledTime) {
    struct Case {
        float scale;
        int frames; // 1/60 s frames until a 1.0 s delay ends
    };
    for (const Case c : {Case{1.0f, 60}, Case{2.0f, 30}, Case{0.5f, 120}}) {
        setTimeScale(c.scale);
        int calls = 0;
        node->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] { ++calls; })));
        // At scale 2 this is 29 frames, or 0.967 s of the 1.0 s delay, so ending even one frame
        // early shows up here.
        harness.stepFrames(c.frames - 1);
        EXPECT_EQ(calls, 0) << "scale " << c.scale;
        harness.stepFrames(1);
        EXPECT_EQ(calls, 1) << "scale " << c.scale;
        harness.stepFrames(200);
        EXPECT_EQ(calls, 1) << "a sequence of delay and call calls once";
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(Actions, TweensReachTheirEndValues) {
    node->setPosition(10, 20);
    node->setScale(1.5f);
    node->setOpacity(0);
    // The end angle is not wrapped: from 350 the short way to 10 is +20, so the node ends at 370.
    node->setRotation(350);
    node->runAction(Spawn::create(MoveBy::create(0.5f, Vec2{100, -20}), ScaleBy::create(0.5f, 2.0f),
                                  FadeIn::create(0.5f), RotateTo::create(0.5f, 10),
                                  TintTo::create(0.5f, Color3B{10, 20, 30})));
    // Fifteen frames are 0.25 s, half of each tween: x is 10 + 50 = 60 and scale 1.5 + 0.75 =
    // 2.25. Half of 255 is 127.5, so the opacity check allows rounding either way.
    harness.stepFrames(15);
    EXPECT_NEAR(node->getPositionX(), 60, 0.01);
    EXPECT_NEAR(node->getScale(), 2.25f, 0.01);
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    EXPECT_NEAR(node->getRotation(), 360, 0.01) << "350 to 10 goes the short way, through 360";
    harness.stepFrames(15);
    EXPECT_EQ(node->getPosition(), (Vec2{110, 0}));
    EXPECT_FLOAT_EQ(node->getScale(), 3.0f);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_FLOAT_EQ(node->getRotation(), 370);
    EXPECT_EQ(node->getColor(), (Color3B{10, 20, 30}));

    // The durations add up to 0.25 + 0 + 0.25 + 0.25 = 0.75 s, or 45 frames, so the zero-length
    // ScaleTo must set its scales without costing a frame. RotateBy starts from the unwrapped 370,
    // hence -370 to reach 0.
    node->runAction(Sequence::create(MoveTo::create(0.25f, Vec2{0, 0}), ScaleTo::create(0.0f, 1.0f, 0.5f),
                                     FadeOut::create(0.25f), RotateBy::create(0.25f, -370)));
    harness.stepFrames(45);
    EXPECT_EQ(node->getPosition(), (Vec2{0, 0}));
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.5f);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_FLOAT_EQ(node->getRotation(), 0);
}

TEST_F(Actions, SpawnEndsWithItsLongestPart) {
    bool done = false;
    // The callback waits for the whole Spawn, so it marks the frame on which the 1.0 s move ends,
    // frame 60, though the other parts end at frames 15 and 30.
    node->runAction(Sequence::create(
        Spawn::create(DelayTime::create(0.25f), MoveTo::create(1.0f, Vec2{60, 0}), FadeOut::create(0.5f)),
        CallFunc::create([&] { done = true; })));
    harness.stepFrames(30);
    EXPECT_EQ(node->getOpacity(), 0) << "the short part finished on its own";
    EXPECT_FALSE(done);
    harness.stepFrames(29);
    EXPECT_FALSE(done);
    harness.stepFrames(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(node->getPosition(), (Vec2{60, 0}));
}

TEST_F(Actions, BlinkRestoresVisibilityAtItsEndAndWhenStopped) {
    struct Case {
        bool visibleBefore;
        bool stopEarly;
    };
    // Starting both visible and hidden shows that the earlier value is put back, not simply that
    // the node is made visible.
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        node->setVisible(c.visibleBefore);
        Action* blink = node->runAction(Blink::create(1.0f, 4));
        bool sawChange = false;
        // Fifty frames are 0.83 s of the 1.0 s blink, so it is still running when stopAction gets
        // its pointer. sawChange keeps the last check from passing on a blink that did nothing.
        for (int i = 0; i < 50; ++i) {
            harness.stepFrames(1);
            sawChange = sawChange || node->isVisible() != c.visibleBefore;
        }
        EXPECT_TRUE(sawChange);
        if (c.stopEarly) {
            node->stopAction(blink);
        } else {
            harness.stepFrames(10);
        }
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(node->isVisible(), c.visibleBefore) << "stopped early: " << c.stopEarly;
    }
}

TEST_F(Actions, BlinkStoppedByTagOrCleanupRestoresVisibility) {
    Action* blink = Blink::create(1.0f, 10);
    blink->setTag(103);
    node->runAction(blink);
    harness.stepFrames(2); // 1/30 s in: the first half of the first slice, hidden
    ASSERT_FALSE(node->isVisible());
    EXPECT_EQ(node->getActionByTag(103), blink);
    node->stopActionByTag(103);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getActionByTag(103), nullptr);

    // Here the blink is wrapped, so the stop has to pass through RepeatForever to the inner
    // action. One blink in 0.1 s hides the node for the first 0.05 s, and two frames reach 0.033
    // s.
    node->runAction(RepeatForever::create(Blink::create(0.1f, 1)));
    harness.stepFrames(2);
    ASSERT_FALSE(node->isVisible());
    RefPtr<Node> keep(node);
    node->removeFromParent(true);
    EXPECT_TRUE(node->isVisible());
}

TEST_F(Actions, RepeatingActionsCatchUpWhenAStepSpansSeveralCycles) {
    // Each frame now brings 1/30 s, longer than the 0.02 s cycle, so time left over at the end of
    // a cycle must carry into the next: 0.033 s gives 1 call, 0.1 s gives 5 and 2.0 s gives 100.
    // Repeat counts alike until it reaches its limit of 7.
    setTimeScale(2.0f);
    int forever = 0, counted = 0;
    node->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.02f), CallFunc::create([&] { ++forever; }))));
    node->runAction(
        Repeat::create(Sequence::create(DelayTime::create(0.02f), CallFunc::create([&] { ++counted; })), 7));
    harness.stepFrames(1); // 1/30 s
    EXPECT_EQ(forever, 1);
    harness.stepFrames(2); // 0.1 s in all
    EXPECT_EQ(forever, 5);
    EXPECT_EQ(counted, 5);
    harness.stepFrames(57); // 2.0 s in all
    EXPECT_EQ(forever, 100);
    EXPECT_EQ(counted, 7);
}

TEST_F(Actions, ActionFloatReportsEveryValueAndEndsOnTheLast) {
    std::vector<float> values;
    // 0.05 s is three frames, so the value goes 10 + 30/3 = 20, then 30, then 40. The starting 10
    // is not reported, and the two extra frames add no call.
    node->runAction(ActionFloat::create(0.05f, 10.0f, 40.0f, [&](float v) { values.push_back(v); }));
    harness.stepFrames(5);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 20.0f, 0.01f);
    EXPECT_NEAR(values[1], 30.0f, 0.01f);
    EXPECT_FLOAT_EQ(values[2], 40.0f);
}

TEST_F(Actions, RemoveSelfAtTheEndOfASequenceFreesTheNode) {
    Node* child = Node::create();
    node->addChild(child);
    bool after = false;
    child->runAction(Sequence::create(FadeOut::create(0.1f), RemoveSelf::create(),
                                      CallFunc::create([&] { after = true; })));
    // The fade takes six frames and the removal follows on the sixth. The child may be freed by
    // then, so the check goes through its parent.
    harness.stepFrames(6);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_FALSE(after) << "clean-up stopped the rest of the sequence";
}

TEST_F(Actions, ACallbackMayStopItsOwnActionsAndStartNewOnes) {
    int calls = 0;
    // The callback stops the loop that is calling it, then starts a move on the same node, all
    // within one update. Had the loop survived, its 0.1 s delay would let it call again within
    // these 20 frames.
    node->runAction(
        RepeatForever::create(Sequence::create(CallFunc::create([&] {
                                                   ++calls;
                                                   node->stopAllActions();
                                                   node->runAction(MoveTo::create(0.1f, Vec2{5, 5}));
                                               }),
                                               DelayTime::create(0.1f))));
    harness.stepFrames(20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPosition(), (Vec2{5, 5}));
}

TEST_F(Actions, PausingANodeFreezesItsActionsAndResumeKeepsTheRemainingTime) {
    bool done = false;
    node->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] { done = true; })));
    // 40 frames before the pause and 20 after it make up the 1.0 s; the 300 in between count for
    // nothing.
    harness.stepFrames(40);
    node->pause();
    harness.stepFrames(300);
    EXPECT_FALSE(done);
    node->resume();
    harness.stepFrames(19);
    EXPECT_FALSE(done);
    harness.stepFrames(1);
    EXPECT_TRUE(done);
}

TEST_F(Actions, ActionsOnANodeOutsideTheRunningSceneWaitUntilItEnters) {
    // With no parent to own it, the node needs this reference to outlive the frames stepped before
    // it joins the scene.
    RefPtr<Node> later(Node::create());
    later->runAction(MoveTo::create(0.5f, Vec2{30, 0}));
    harness.stepFrames(60);
    EXPECT_EQ(later->getPosition(), (Vec2{0, 0}));
    scene->addChild(later);
    harness.stepFrames(30);
    EXPECT_EQ(later->getPosition(), (Vec2{30, 0}));
}

TEST_F(Actions, CloneCopiesParametersAndTag) {
    ActionInterval* original =
        Sequence::create(MoveBy::create(0.1f, Vec2{10, 0}), MoveBy::create(0.1f, Vec2{0, 10}));
    original->setTag(7);
    // Cloned before either runs. The same offsets then give (10, 10) from the origin and (110,
    // 110) from (100, 100), so the copy works from its own node's start.
    Action* copy = original->clone();
    EXPECT_EQ(copy->getTag(), 7);
    Node* other = Node::create();
    other->setPosition(100, 100);
    scene->addChild(other);
    node->runAction(original);
    other->runAction(copy);
    harness.stepFrames(12);
    EXPECT_EQ(node->getPosition(), (Vec2{10, 10}));
    EXPECT_EQ(other->getPosition(), (Vec2{110, 110}));
}

TEST_F(Actions, EveryTweensCloneIsOfItsKindWithItsParametersAndTag) {
    // Packs the properties that the tweens below may change into one vector, so a single
    // comparison also covers those a tween should leave alone.
    const auto state = [](const Node* n) {
        return std::vector<float>{n->getPositionX(),
                                  n->getPositionY(),
                                  n->getScaleX(),
                                  n->getScaleY(),
                                  n->getRotation(),
                                  static_cast<float>(n->getOpacity()),
                                  static_cast<float>(n->getColor().r),
                                  static_cast<float>(n->getColor().g),
                                  static_cast<float>(n->getColor().b)};
    };
    // Held: the frames stepped for one tween drain the pool the others were made in.
    const RefPtr<ActionInterval> tweens[] = {ScaleBy::create(0.2f, 2.0f, 3.0f),
                                             ScaleTo::create(0.2f, 0.5f, 2.0f),
                                             MoveBy::create(0.2f, Vec2{10, -5}),
                                             MoveTo::create(0.2f, Vec2{-3, 7}),
                                             RotateBy::create(0.2f, 90),
                                             RotateTo::create(0.2f, 350),
                                             FadeIn::create(0.2f),
                                             FadeOut::create(0.2f),
                                             FadeTo::create(0.2f, 77),
                                             TintTo::create(0.2f, 200, 100, 50)};
    for (const RefPtr<ActionInterval>& held : tweens) {
        ActionInterval* original = held.get();
        ASSERT_NE(original, nullptr);
        SCOPED_TRACE(typeid(*original).name());
        original->setTag(11);
        // The copy has no owner until it is run, so no frame may be stepped between here and
        // runAction.
        ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*original));
        EXPECT_EQ(copy->getTag(), 11);
        EXPECT_EQ(copy->getDuration(), original->getDuration());
        Node* first = Node::create();
        Node* second = Node::create();
        for (Node* n : {first, second}) {
            n->setPosition(4, 4);
            n->setScale(1.5f);
            n->setRotation(20);
            n->setOpacity(128);
            n->setColor({10, 20, 30});
            scene->addChild(n);
        }
        first->runAction(original);
        second->runAction(copy);
        harness.stepFrames(6);
        // Exact float equality works here because both nodes go through the same arithmetic from
        // the same start.
        EXPECT_EQ(state(first), state(second)) << "halfway";
        harness.stepFrames(12);
        EXPECT_EQ(state(first), state(second)) << "at the end";
        EXPECT_EQ(second->getNumberOfRunningActions(), 0u);
    }
}

// Factories given nothing to run return null, and one null part is enough to refuse a whole
// sequence.
TEST(ActionsCreation, InvalidArgumentsYieldNull) {
    testsupport::EngineHarness harness;
    EXPECT_EQ(Sequence::create(std::vector<ActionInterval*>{}), nullptr);
    EXPECT_EQ(Sequence::create(DelayTime::create(1.0f), static_cast<ActionInterval*>(nullptr)), nullptr);
    EXPECT_EQ(Spawn::create(std::vector<ActionInterval*>{}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 3), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(ActionFloat::create(1.0f, 0, 1, nullptr), nullptr);
}

} // namespace
namespace {
// The two moves overlap on one node, so each must add its own change to the current position. If
// each wrote its start plus its share, one offset would be lost. Many small steps are summed,
// hence the tolerance.
TEST_F(Actions, MovesByAddUp) {
    node->runAction(MoveBy::create(0.5f, Vec2{10, 0}));
    node->runAction(MoveBy::create(0.5f, Vec2{0, 20}));
    harness.stepFrames(30);
    EXPECT_TRUE(node->getPosition().fuzzyEquals(Vec2{10, 20}, 1e-4f));
}
} // namespace

namespace {
/// An action whose stop() reaches back into the manager: it stops every action of another node.
class StopOthers : public ActionInterval {
public:
    Node* other = nullptr;
    bool init(float d, Node* o) {
        other = o;
        return initWithDuration(d);
    }
    StopOthers* clone() const override { return nullptr; }
    // The other node is emptied before the base stop runs, so when two of these point at each
    // other the chain comes back while this one is still half stopped.
    void stop() override {
        if (other) {
            other->stopAllActions();
        }
        ActionInterval::stop();
    }
};

TEST_F(Actions, StopCallbacksThatStopOtherActionsAreSafe) {
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(MoveBy::create(1.0f, Vec2{10, 0}));
    // This one ends on the sixth frame. Its 5 s partner cannot end by itself in that time, so the
    // partner's stop has to come from the chain.
    node->runAction(createObject<StopOthers>(0.1f, other));
    other->runAction(createObject<StopOthers>(5.0f, node));
    // Ending on its own inside an update: its stop() empties `other`, whose stop() comes back to node.
    harness.stepFrames(6);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // The same chain started from outside an update.
    node->runAction(createObject<StopOthers>(5.0f, other));
    node->runAction(MoveBy::create(1.0f, Vec2{0, 5}));
    other->runAction(createObject<StopOthers>(5.0f, node));
    node->stopAllActions();
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // The manager must still run new actions afterwards. The earlier move on this node got no
    // frame, so y comes from this one alone.
    node->runAction(MoveBy::create(0.1f, Vec2{0, 5}));
    harness.stepFrames(6);
    EXPECT_EQ(node->getPosition(), (Vec2{0, 5}));
}
} // namespace

/*
 * Checks how a node reaches its stage and what that means for actions started on it. A detached
 * node answers with the default stage, a node under a scene with the scene's, and here both are
 * the one the director runs. The harness supplies running scene and passing time, so nothing moves
 * until a test steps it.
 */
#include "engine/scene/Stage.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/MoveBy.h"
#include "engine/app/Director.h"
#include "engine/base/RefPtr.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

class Stages : public ::testing::Test {
protected:
    testsupport::EngineHarness harness;
};

TEST_F(Stages, ANodeFindsItsSystemsThroughItsSceneAndTheDefaultStageOutsideOne) {
    Stage* stage = Stage::getDefault();
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    Node* child = Node::create();
    EXPECT_EQ(child->getStage(), stage);
    layer->addChild(child);
    scene->addChild(layer);
    EXPECT_EQ(scene->getStage(), stage);
    EXPECT_EQ(child->getScene(), scene);
    EXPECT_EQ(child->getStage(), scene->getStage());
    // The director runs the stage scenes are made on, and shows its view and scene there.
    Director* director = Director::getInstance();
    EXPECT_EQ(director->getStage(), stage);
    EXPECT_EQ(director->getScheduler(), stage->getScheduler());
    harness.run(scene);
    harness.stepFrames(1);
    EXPECT_EQ(stage->getRunningScene(), scene);
    EXPECT_EQ(stage->getWinSize(), director->getWinSize());
    EXPECT_GT(stage->getWinSize().width, 0.0f);
}

TEST_F(Stages, AnActionRunBeforeTheNodeIsAddedKeepsRunningInTheScene) {
    Scene* scene = Scene::create();
    harness.run(scene);
    // The RefPtr holds a reference of the test's own, as no parent holds the node while the first
    // half second is stepped.
    RefPtr<Node> node(Node::create());
    node->runAction(MoveBy::create(1.0f, Vec2{60, 0}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    harness.stepSeconds(0.5);
    // Not running yet: the action waits, paused with its node.
    EXPECT_EQ(node->getPosition().x, 0.0f);
    scene->addChild(node.get());
    // The full second is needed because the earlier 0.5 s did not count: 60 units at one second's
    // pace start from here. The tolerance below absorbs the rounding of the summed steps.
    harness.stepSeconds(1.0);
    EXPECT_NEAR(node->getPosition().x, 60.0f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

} // namespace

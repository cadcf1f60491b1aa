/*
 * Checks how the director runs an application: swapping and fading scenes, stopping and resuming
 * time, turning real seconds into fixed steps, fitting the view and passing on steering. The
 * director is one shared instance, so a test that sets it up without a harness also has to detach
 * what it installed. Time moves in steps of 1/60 s, and a scene change is requested first and
 * checked after stepping. Further tests cover repeatable seeded runs and what a fade draws.
 */
#include "engine/app/Director.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/app/Application.h"
#include "engine/app/Lifecycle.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

class DirectorTest : public ::testing::Test {
protected:
    Director* director() { return Director::getInstance(); }

    /// A scene with a layer child; both count their exits in `exits`.
    Scene* countingScene(int* exits) {
        // The callbacks keep the pointer, and a test's locals die before the fixture's harness
        // does. A caller must therefore make the scene exit before its counter goes out of scope.
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        scene->addChild(layer);
        scene->setOnExitCallback([exits] { ++*exits; });
        layer->setOnExitCallback([exits] { ++*exits; });
        return scene;
    }

    testsupport::EngineHarness harness;
};

TEST_F(DirectorTest, ReplacingASceneRunsTheOldOnExitCallbacksOnce) {
    int exits = 0;
    harness.run(countingScene(&exits));
    harness.stepFrames(2);
    Scene* next = Scene::create();
    director()->replaceScene(next);
    harness.stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), next);
    EXPECT_EQ(exits, 2);
    harness.stepFrames(10);
    EXPECT_EQ(exits, 2);
}

TEST_F(DirectorTest, FadeTransitionShowsTheNewSceneAsRunningWhenItEnds) {
    int exits = 0;
    Scene* first = countingScene(&exits);
    harness.run(first);
    harness.stepFrames(1);
    Scene* next = Scene::create();
    bool entered = false;
    next->setOnEnterCallback([&] { entered = true; });
    int touches = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    // Fixed priority ties the listener to no node, so it belongs to neither scene and a missed tap
    // can be put down to the fade.
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);

    director()->replaceScene(next, 0.5f);
    // 0.5 s is 30 frames. On frame 29 both scenes are live: the new one has entered, yet the old
    // one is still reported as running.
    harness.stepFrames(29);
    EXPECT_TRUE(director()->isTransitionRunning());
    EXPECT_EQ(director()->getRunningScene(), first);
    EXPECT_TRUE(entered) << "the new scene runs during the fade";
    harness.tap(Vec2{10, 10});
    EXPECT_EQ(touches, 0) << "input is ignored during the fade";
    harness.stepFrames(1);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_EQ(director()->getRunningScene(), next);
    EXPECT_EQ(exits, 2);
    harness.tap(Vec2{10, 10});
    EXPECT_EQ(touches, 1);
}

TEST_F(DirectorTest, FadeIsNotStretchedByTheTimeScale) {
    harness.run(Scene::create());
    harness.stepFrames(1);
    // If the fade followed the scaled clock, its 1.0 s would take 2 s here and the old scene would
    // still be running at the check.
    director()->getScheduler()->setTimeScale(0.5f);
    Scene* next = Scene::create();
    director()->replaceScene(next, 1.0f);
    harness.stepSeconds(1.0);
    EXPECT_EQ(director()->getRunningScene(), next);
}

TEST_F(DirectorTest, NoObjectOutlivesASceneChange) {
    harness.run(Scene::create());
    harness.stepFrames(1);
    // Taken with an empty scene running, the same state the test returns to before it compares.
    const long baseline = Ref::getLiveCount();
    for (int round = 0; round < 3; ++round) {
        Scene* scene = Scene::create();
        // Each layer gets a repeating action, a timer and a scene-graph listener, three places
        // that could keep it alive after its scene has gone.
        for (int i = 0; i < 20; ++i) {
            Layer* layer = Layer::create();
            layer->runAction(RepeatForever::create(DelayTime::create(0.1f)));
            layer->schedule([](float) {}, "tick", 0.1f);
            auto* l = EventListenerTouchOneByOne::create();
            l->onTouchBegan = [](Touch*, Event*) { return false; };
            director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);
            scene->addChild(layer);
        }
        // The middle round fades for 0.3 s and the others swap without a fade; 0.5 s of stepping
        // outlasts both.
        director()->replaceScene(scene, round == 1 ? 0.3f : 0.0f);
        harness.stepSeconds(0.5);
    }
    director()->replaceScene(Scene::create());
    harness.stepFrames(2);
    EXPECT_EQ(Ref::getLiveCount(), baseline);
}

TEST_F(DirectorTest, StoppedAnimationFreezesSimulationTimeAndTimers) {
    Scene* scene = Scene::create();
    harness.run(scene);
    int calls = 0;
    scene->scheduleOnce([&](float) { ++calls; }, "once", 1.0f);
    // Half of the 1.0 s timer passes here and half after the restart; the 300 stopped frames add
    // neither time nor calls.
    harness.stepFrames(30);
    director()->stopAnimation();
    harness.stepFrames(300);
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(director()->getSimulationTime(), 0.5);
    director()->startAnimation();
    harness.stepFrames(30);
    EXPECT_EQ(calls, 1);
}

TEST_F(DirectorTest, SimulationTimeIsUnscaled) {
    harness.run(Scene::create());
    director()->getScheduler()->setTimeScale(2.0f);
    harness.stepFrames(60);
    EXPECT_NEAR(director()->getSimulationTime(), 1.0, 1e-9);
    EXPECT_EQ(director()->getTotalFrames(), 60u);
}

TEST_F(DirectorTest, EndShutsTheScenesDown) {
    int exits = 0;
    harness.run(countingScene(&exits));
    harness.stepFrames(1);
    director()->end();
    harness.stepFrames(1);
    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    EXPECT_EQ(exits, 2);
}

TEST(View, ShowAllKeepsTheDesignAreaWholeAndCentred) {
    struct Case {
        Size frame;
        float scale;
        Rect viewport;
    };
    // The scale is the smaller of the two side ratios, and the space left over is split evenly.
    // For 1080x1080 the ratios are 2 and 1.125, so the width is 540 * 1.125 = 607.5 and each side
    // border is (1080 - 607.5) / 2 = 236.25.
    const Case cases[] = {
        {{540, 960}, 1.0f, {0, 0, 540, 960}},
        {{1080, 1920}, 2.0f, {0, 0, 1080, 1920}},
        {{1080, 1080}, 1.125f, {236.25f, 0, 607.5f, 1080}}, // wider: borders left and right
        {{540, 1200}, 1.0f, {0, 120, 540, 960}},            // taller: borders top and bottom
    };
    for (const Case& c : cases) {
        RefPtr<View> view(View::create("v", c.frame));
        view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.scale);
        EXPECT_EQ(view->getViewport(), c.viewport) << c.frame.width << "x" << c.frame.height;
        EXPECT_EQ(view->getVisibleSize(), (Size{540, 960}));
        // The viewport's top-left pixel is the design area's top-left point.
        EXPECT_TRUE(view->windowToDesign(c.viewport.origin).fuzzyEquals(Vec2{0, 960}, 1e-3f));
    }
    EXPECT_EQ(View::create("bad", Size{0, 10}), nullptr);
}

// Each hook adds a word to one log, so a single string comparison checks both which hooks ran and
// in what order. The background and foreground hooks also stop and restart the shared director.
class RecordingApp : public Application {
public:
    std::string log;
    void initGLContextAttrs() override { log += "attrs "; }
    bool applicationDidFinishLaunching() override {
        log += "start ";
        Director* director = Director::getInstance();
        // The backend comes from the director, so it must be installed there before this hook is
        // called.
        director->setView(director->getBackend()->createView("pyrelith"));
        director->runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {
        log += "background ";
        Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        log += "foreground ";
        Director::getInstance()->startAnimation();
    }
};

TEST(ApplicationTest, HooksRunInOrderOnTheHeadlessBackend) {
    Director::getInstance()->reset();
    HeadlessBackend backend(engine::Size{540, 960});
    backend.setFrameLimit(12);
    RecordingApp app;
    EXPECT_EQ(app.run(backend), 0);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 12u);
    EXPECT_EQ(Director::getInstance()->getView()->getName(), "pyrelith");
    backend.enterBackground();
    // The background hook stopped the animation, so these five steps leave the frame total at 12.
    backend.stepFrames(5);
    backend.enterForeground();
    EXPECT_EQ(app.log, "attrs start background foreground ");
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 12u);
    Director::getInstance()->reset();
    // The backend is a local, so the director has to let go of it, and of the view it made, before
    // this function returns.
    Director::getInstance()->setView(nullptr);
    Director::getInstance()->setRenderer(nullptr);
    Director::getInstance()->setBackend(nullptr);
}

TEST(ApplicationTest, ALifecycleTellsEachChangeOnce) {
    RecordingApp app;
    Lifecycle lifecycle;
    // A call that changes nothing returns false and runs no hook, so the log ends up with one word
    // per real change.
    EXPECT_FALSE(lifecycle.enterForeground()) << "an app starts in the foreground";
    EXPECT_TRUE(lifecycle.enterBackground());
    EXPECT_FALSE(lifecycle.enterBackground());
    EXPECT_TRUE(lifecycle.isInBackground());
    EXPECT_TRUE(lifecycle.enterForeground());
    EXPECT_FALSE(lifecycle.enterForeground());
    EXPECT_EQ(app.log, "background foreground ");
    // The app's hooks act on the shared director, so this leaves it running for later tests
    // whatever happened above.
    Director::getInstance()->startAnimation();
}

} // namespace

namespace {
TEST_F(DirectorTest, RealTimeAdvanceRunsTheOwedFixedStepsAndDropsLongStalls) {
    harness.run(Scene::create());
    // The rows share one running debt, so their order matters. 1/30 s owes two steps, and 1 s owes
    // 60, of which 4 run. The 0.0 row expects one more step because it follows that capped stall,
    // so it cannot be moved on its own.
    struct Case {
        double seconds;
        uint64_t steps;
    };
    // 1/120 s owes nothing yet, the next 1/120 s completes one step; a 1 s stall runs only the cap.
    for (const Case c :
         {Case{1.0 / 120, 0}, Case{1.0 / 120, 1}, Case{1.0 / 30, 2}, Case{1.0, 4}, Case{0.0, 1}}) {
        const uint64_t before = director()->getTotalFrames();
        director()->advance(c.seconds);
        EXPECT_EQ(director()->getTotalFrames() - before, c.steps) << c.seconds;
    }
    // Seconds handed over while stopped must not build up a debt: the 1/60 s after the restart
    // yields one step, not the cap of 4.
    director()->stopAnimation();
    director()->advance(1.0);
    director()->startAnimation();
    const uint64_t before = director()->getTotalFrames();
    director()->advance(1.0 / 60);
    EXPECT_EQ(director()->getTotalFrames() - before, 1u) << "time spent stopped is not owed";
}
} // namespace

namespace {
/// Plays a small random scene: timers on many nodes draw from the shared generator in the order the
/// engine runs them, so any address- or hash-dependent order changes the outcome.
uint64_t playSeededScene(uint32_t seed) {
    testsupport::EngineHarness harness;
    Random::shared().seed(seed);
    Scene* scene = Scene::create();
    harness.run(scene);
    // Periods run from 0.05 s to 0.35 s and repeat every seven nodes, so spawners 0, 7, 14 and so
    // on fall due on the same frame. Which of them draws first then decides the numbers each one
    // gets.
    for (int i = 0; i < 40; ++i) {
        Node* spawner = Node::create();
        scene->addChild(spawner);
        spawner->schedule(
            [scene](float) {
                Node* n = Node::create();
                n->setPosition(Random::shared().nextFloat(0, 540), 960);
                scene->addChild(n);
                n->runAction(
                    Sequence::create(MoveBy::create(Random::shared().nextFloat(0.2f, 2.0f), Vec2{0, -960}),
                                     RemoveSelf::create()));
            },
            "spawn", 0.05f * static_cast<float>(1 + i % 7));
    }
    harness.stepFrames(240);
    // Folds each value in by xor and multiply, so the result depends on the order of the nodes as
    // well as on their positions.
    uint64_t hash = 1469598103934665603ull;
    scene->walkInDrawOrder([&](Node* n) {
        for (float v : {n->getPositionX(), n->getPositionY()}) {
            uint32_t bits;
            // Copies the float's bits, so positions must match exactly and not just within a
            // tolerance.
            std::memcpy(&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    });
    return hash;
}

TEST(Determinism, TheSameSeedGivesTheSameRun) {
    const uint64_t first = playSeededScene(7);
    // Allocate in between so the second run's objects live at other addresses.
    std::vector<std::unique_ptr<char[]>> noise;
    for (int i = 0; i < 500; ++i) {
        // Blocks of 32 to 231 bytes, held until the test ends so that the second run cannot reuse
        // their space.
        noise.emplace_back(new char[static_cast<std::size_t>(32 + i % 200)]);
    }
    EXPECT_EQ(playSeededScene(7), first);
    // Guards against a hash that ignores the seed, which would pass the check above whatever the
    // order.
    EXPECT_NE(playSeededScene(8), first);
}
} // namespace

namespace {
TEST(FadeDrawing, OldSceneDarkensThenNewSceneBrightens) {
    testsupport::EngineHarness::Options options;
    options.draw = true;
    testsupport::EngineHarness harness(options);
    // The red value marks the scene, 10 for the old one and 20 for the new, so one vertex colour
    // tells which was drawn.
    auto sceneOfColour = [](uint8_t red) {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B{red, 0, 0, 255}));
        return scene;
    };
    harness.run(sceneOfColour(10));
    auto& renderer = harness.backend().getHeadlessRenderer();
    renderer.setRecording(true);
    harness.stepFrames(1);
    Director::getInstance()->replaceScene(sceneOfColour(20), 1.0f);
    struct Case {
        int frames; // frames after the fade started
        uint8_t shownRed;
        int overlayAlpha; // -1: no overlay
    };
    int stepped = 0;
    // The 60-frame fade darkens for 30 frames and brightens for 30. At 15 the overlay is at 255 /
    // 2, about 128, over the old scene; at 30 it is opaque with the new scene already beneath it;
    // at 60 it is gone.
    for (const Case c : {Case{15, 10, 128}, Case{30, 20, 255}, Case{45, 20, 128}, Case{60, 20, -1}}) {
        harness.stepFrames(static_cast<uint64_t>(c.frames - stepped));
        stepped = c.frames;
        const auto& batches = renderer.getLastFrame();
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(batches.front().vertices[0].color.r, c.shownRed) << c.frames;
        if (c.overlayAlpha < 0) {
            EXPECT_EQ(batches.size(), 1u) << c.frames;
        } else {
            ASSERT_EQ(batches.size(), 2u) << c.frames;
            EXPECT_EQ(batches.back().vertices[0].color.rgb(), Color3B::black());
            EXPECT_NEAR(batches.back().vertices[0].color.a, c.overlayAlpha, 1) << c.frames;
        }
    }
}
} // namespace

namespace {

TEST_F(DirectorTest, HeldSteeringFollowsTheFeelTheGameSets) {
    std::vector<float> drags;
    auto* listener = EventListenerCustom::create(Director::steeringEventName, [&drags](EventCustom* e) {
        drags.push_back(static_cast<const Vec2*>(e->getUserData())->x);
    });
    Director* director = Director::getInstance();
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    harness.run(Scene::create());

    // No feel set: held keys steer nothing.
    director->handleSteeringInput(1.0f);
    harness.stepFrames(3);
    // Zero deflection lets go of the steering before a feel is set, so the next input begins a
    // fresh hold.
    director->handleSteeringInput(0.0f);
    harness.stepFrames(1);
    EXPECT_TRUE(drags.empty());

    // A tap, then a rate from startRate growing to topRate over rampSeconds, times the deflection.
    director->setSteeringFeel({4.0f, 60.0f, 120.0f, 0.05f});
    director->handleSteeringInput(-0.5f);
    harness.stepFrames(6);
    // The first frame gives the tap alone, 4 * -0.5 = -2. With a 1/60 s step the rate is then 60 +
    // 60 * (1/60) / 0.05 = 80, so drags[1] is about -0.667. The ramp ends after three steps, so
    // drags[5] uses the full 120 and is -1.
    const float step = director->getStep();
    ASSERT_EQ(drags.size(), 6u);
    EXPECT_FLOAT_EQ(drags[0], -2.0f);
    EXPECT_NEAR(drags[1], -0.5f * (60.0f + 60.0f * step / 0.05f) * step, 1e-4f);
    EXPECT_NEAR(drags[5], -0.5f * 120.0f * step, 1e-4f);
    // Rates of 80 and then 100 give about -0.667 and -0.833, so a stronger drag to the left is the
    // smaller number.
    EXPECT_GT(drags[1], drags[2]) << "growing to the left";
}

} // namespace

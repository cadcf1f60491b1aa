// One fixed frame of the engine with many nodes running actions: how much a frame costs per node.
#include "engine/actions/Blink.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateBy.h"
#include "engine/actions/Sequence.h"
#include "engine/base/RefPtr.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

/// Builds a running scene of `nodes` nodes, each with a move, a rotation, a blink and a fade.
void buildScene(HeadlessBackend& backend, int nodes) {
    Director* director = Director::getInstance();
    director->reset();
    RefPtr<View> view(backend.createView("bench"));
    view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
    director->setView(view.get());
    director->setRenderer(nullptr);
    Scene* scene = Scene::create();
    for (int i = 0; i < nodes; ++i) {
        Node* node = Sprite::create();
        node->setPosition(static_cast<float>(i % 540), static_cast<float>(i % 960));
        node->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(1.0f, Vec2{40, 0}), MoveBy::create(1.0f, Vec2{-40, 0}))));
        node->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
        node->runAction(RepeatForever::create(Blink::create(1.0f, 5)));
        node->runAction(RepeatForever::create(Sequence::create(FadeOut::create(0.5f), FadeIn::create(0.5f))));
        scene->addChild(node);
    }
    director->runWithScene(scene);
    backend.stepFrames(2);
}

void BM_EngineUpdate(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    HeadlessBackend backend(engine::Size{540, 960});
    buildScene(backend, nodes);
    for (auto _ : state) {
        backend.stepFrame();
    }
    state.counters["s_per_node"] =
        benchmark::Counter(static_cast<double>(nodes),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["s_per_action"] =
        benchmark::Counter(static_cast<double>(nodes) * 4,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Director::getInstance()->reset();
    Director::getInstance()->setView(nullptr);
}

// 2,000 nodes (8,000 actions) as the heavy case; 250 nodes are the 1,000-action reference point.
// Counters are seconds per node (and per action) per frame, printed with an SI prefix (n = ns).
BENCHMARK(BM_EngineUpdate)->Arg(250)->Arg(2000)->Unit(benchmark::kMicrosecond);

/// The same frame cost for timers: every node runs a repeating timer and a per-frame update.
void BM_EngineTimers(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    HeadlessBackend backend(engine::Size{540, 960});
    Director* director = Director::getInstance();
    director->reset();
    RefPtr<View> view(backend.createView("bench"));
    director->setView(view.get());
    director->setRenderer(nullptr);
    Scene* scene = Scene::create();
    long calls = 0;
    for (int i = 0; i < nodes; ++i) {
        Node* node = Node::create();
        node->schedule([&calls](float) { ++calls; }, "tick", 0.05f * static_cast<float>(1 + i % 5));
        scene->addChild(node);
    }
    director->runWithScene(scene);
    backend.stepFrames(2);
    for (auto _ : state) {
        backend.stepFrame();
    }
    benchmark::DoNotOptimize(calls);
    state.counters["s_per_timer"] =
        benchmark::Counter(static_cast<double>(nodes),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    director->reset();
    director->setView(nullptr);
}

BENCHMARK(BM_EngineTimers)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

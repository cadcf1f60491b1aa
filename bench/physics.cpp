// One physics step of a busy screen: 400 moving circles (shots) and 200 static ones (breakables)
// in a 540 x 960 world, with the game's categories and masks. When Box2D is available the same
// scene runs through it with sensor fixtures, and the run ends with the comparison.

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerPhysicsContact.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#ifdef PYRELITH_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Moving circles wrap at these bounds, so the same number of bodies crosses the same area in every
// step.
constexpr float worldWidth = 540.0f;
constexpr float worldHeight = 960.0f;
constexpr int movingCount = 400;
constexpr int staticCount = 200;
// Both engines advance by this fixed step, so the measured cost belongs to equal simulated time.
// At the top speed of 500 points per second a circle moves about 8.3 points per step.
constexpr float step = 1.0f / 60.0f;

// Positions and radii are in points and velocities in points per second; the Box2D benchmark
// divides all five values by pointsPerMetre.
struct CircleSpec {
    float x, y, radius, vx, vy;
};

struct Layout {
    std::vector<CircleSpec> moving;
    std::vector<CircleSpec> still;
};

// The seed is fixed and both benchmarks call this function, so they simulate the same circles.
// Adding, removing or reordering a draw changes every circle that follows it.
Layout makeLayout() {
    std::mt19937 random(20261222u);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    Layout layout;
    for (int i = 0; i < movingCount; ++i) {
        // Direction and speed are drawn separately and turned into vx and vy below, so no circle
        // moves slower than 100 points per second.
        const float angle = uniform(0.0f, 6.2831853f), speed = uniform(100.0f, 500.0f);
        layout.moving.push_back({uniform(0, worldWidth), uniform(0, worldHeight), uniform(6, 14),
                                 speed * std::cos(angle), speed * std::sin(angle)});
    }
    for (int i = 0; i < staticCount; ++i) {
        layout.still.push_back({uniform(0, worldWidth), uniform(0, worldHeight), uniform(16, 40), 0, 0});
    }
    return layout;
}

// Keeps the scene stationary over any number of steps: what leaves one side comes back on the other.
bool wrap(float& x, float& y) {
    // The result tells the caller whether to write the position back, which spares untouched
    // bodies a needless move.
    bool moved = false;
    // One addition or subtraction is enough because a step moves a circle far less than the
    // world's size: x = -3 becomes 537. The y test is separate, so a circle leaving through a
    // corner wraps on both axes.
    if (x < 0) {
        x += worldWidth, moved = true;
    } else if (x > worldWidth) {
        x -= worldWidth, moved = true;
    }
    if (y < 0) {
        y += worldHeight, moved = true;
    } else if (y > worldHeight) {
        y -= worldHeight, moved = true;
    }
    return moved;
}

// ComparingReporter fills this map under the benchmark's function name, and main looks the two
// names up after the runs.
std::map<std::string, double> microsecondsPerStep;

// Builds the scene from the shared layout and times world->step together with the wrapping pass.
// The Box2D benchmark times the same two parts, which keeps the comparison even.
void BM_PyrelithStep(benchmark::State& state) {
    const Layout layout = makeLayout();
    engine::Director* director = engine::Director::getInstance();
    engine::RefPtr<engine::Scene> scene(engine::Scene::create());
    engine::PhysicsWorld* world = engine::PhysicsWorld::attachTo(scene);
    world->setGravity({0, 0});
    std::vector<engine::Node*> moving;
    auto add = [&](const CircleSpec& c, bool dynamic, uint32_t category, uint32_t test) {
        auto* body = engine::PhysicsBody::createCircle(c.radius);
        body->setDynamic(dynamic);
        body->setGravityEnabled(false);
        body->setVelocity({c.vx, c.vy});
        body->setCategoryBitmask(category);
        body->setContactTestBitmask(test);
        // No collision category is set, so only contact tests matter, as with the sensor fixtures
        // on the Box2D side.
        body->setCollisionBitmask(0);
        engine::Node* node = engine::Node::create();
        node->setPosition(c.x, c.y);
        node->setPhysicsBody(body);
        scene->addChild(node);
        return node;
    };
    for (const CircleSpec& c : layout.moving) {
        // Category 4 with test mask 9 meets category 8 with mask 148 in both directions: 4 & 148 =
        // 4 and 8 & 9 = 8. Two moving circles give 4 & 9 = 0, and two static ones 8 & 148 = 0.
        moving.push_back(add(c, true, 4, 9));
    }
    for (const CircleSpec& c : layout.still) {
        add(c, false, 8, 148);
    }
    long begins = 0;
    auto* listener = engine::EventListenerPhysicsContact::create();
    // The callback holds a reference to the local counter, so the listener has to be removed
    // before this function returns.
    listener->onContactBegin = [&](engine::PhysicsContact&) {
        ++begins;
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    // This function does not hand the scene to the director to run, so it enters the scene itself
    // and pairs that with onExit and cleanup after the loop.
    scene->onEnter();

    for (auto _ : state) {
        world->step(step);
        for (engine::Node* node : moving) {
            engine::Vec2 p = node->getPosition();
            if (wrap(p.x, p.y)) {
                node->setPosition(p);
            }
        }
    }
    // The counter is local to this call, so the average covers exactly the iterations of this run.
    state.counters["begins/step"] = benchmark::Counter(double(begins) / double(state.iterations()));
    state.counters["bodies"] = double(world->getBodyCount());
    director->getEventDispatcher()->removeEventListener(listener);
    scene->onExit();
    scene->cleanup();
}
BENCHMARK(BM_PyrelithStep)->Unit(benchmark::kMicrosecond);

#ifdef PYRELITH_HAVE_BOX2D
// Box2D works in metres; 32 points to the metre keeps the shapes in its preferred size range.
constexpr float pointsPerMetre = 32.0f;

class CountingListener : public b2ContactListener {
public:
    void BeginContact(b2Contact*) override { ++begins; }
    long begins = 0;
};

void BM_Box2DStep(benchmark::State& state) {
    const Layout layout = makeLayout();
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
    CountingListener listener;
    // The world keeps only the pointer, so the listener must stay alive for as long as Step is
    // called.
    world->SetContactListener(&listener);
    std::vector<b2Body*> moving;
    auto add = [&](const CircleSpec& c, bool dynamic, uint16 category, uint16 mask) {
        b2BodyDef def;
        def.type = dynamic ? b2_dynamicBody : b2_staticBody;
        def.position.Set(c.x / pointsPerMetre, c.y / pointsPerMetre);
        def.linearVelocity.Set(c.vx / pointsPerMetre, c.vy / pointsPerMetre);
        def.gravityScale = 0.0f;
        b2Body* body = world->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = c.radius / pointsPerMetre;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 0.1f;
        // A sensor reports contacts but causes no push, so circles pass through each other and
        // keep their velocity.
        fixture.isSensor = true;
        fixture.filter.categoryBits = category;
        fixture.filter.maskBits = mask;
        // Box2D clones the shape into the fixture, so the local circle may go out of scope
        // afterwards.
        body->CreateFixture(&fixture);
        return body;
    };
    for (const CircleSpec& c : layout.moving) {
        moving.push_back(add(c, true, 4, 9));
    }
    for (const CircleSpec& c : layout.still) {
        add(c, false, 8, 148);
    }

    for (auto _ : state) {
        world->Step(step, 8, 3);
        for (b2Body* body : moving) {
            b2Vec2 p = body->GetPosition();
            // wrap works in points, so the position is scaled up for the test and scaled down
            // again only if it changed.
            float x = p.x * pointsPerMetre, y = p.y * pointsPerMetre;
            if (wrap(x, y)) {
                body->SetTransform(b2Vec2(x / pointsPerMetre, y / pointsPerMetre), 0.0f);
            }
        }
    }
    state.counters["begins/step"] = benchmark::Counter(double(listener.begins) / double(state.iterations()));
    state.counters["bodies"] = double(world->GetBodyCount());
}
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMicrosecond);
#endif

/// Prints as usual and keeps each benchmark's time per step for the comparison at the end.
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    // Iteration runs are stored until a median arrives, each overwriting the one before. The
    // median then replaces them, and its name in medians keeps later iteration runs from
    // overwriting it.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark; otherwise its single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name;
            if (run.error_occurred ||
                !(median || (run.run_type == Run::RT_Iteration && !medians.count(name)))) {
                continue;
            }
            if (median) {
                medians.insert(name);
            }
            // The adjusted time is in the run's own unit, so it is rescaled to microseconds: 1.5
            // ms becomes 1.5 * 1e6 / 1e3 = 1500.
            microsecondsPerStep[name] = run.GetAdjustedRealTime() *
                                        benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                        benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left is a mistake and stops
    // the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ours = microsecondsPerStep.find("BM_PyrelithStep");
    // A benchmark filter can leave either name out of the map, in which case its line is not
    // printed.
    if (ours != microsecondsPerStep.end()) {
        std::printf("\npyrelith: %.2f us per step (goal: under 150 us) %s\n", ours->second,
                    ours->second < 150.0 ? "met" : "NOT met");
        auto box2d = microsecondsPerStep.find("BM_Box2DStep");
        if (box2d != microsecondsPerStep.end()) {
            // Above 1 means Box2D takes longer: 420 us against 140 us gives 3.00, which just meets
            // the goal. The goals affect only the text, not the exit status.
            const double ratio = box2d->second / ours->second;
            std::printf("box2d:    %.2f us per step; box2d / pyrelith = %.2f (goal: at least 3) %s\n",
                        box2d->second, ratio, ratio >= 3.0 ? "met" : "NOT met");
        }
    }
    return 0;
}

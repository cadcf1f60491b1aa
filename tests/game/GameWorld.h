/*
 * Sets up a bare scene with physics and recorded audio, so that ships and movements can be tested
 * without a GameScene. The constructor prepares the scene fully before the harness runs it, then
 * installs the recorder. A test adds objects, advances time with step or frames, and looks up
 * nodes, bodies and effects. Level actions made here stay in buffers owned by the world, so they
 * must not be used after it is gone.
 */
#pragma once

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/RefPtr.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "src/game/GameTables.h"
#include "src/game/Ship.h"
#include "tests/support/EngineHarness.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

/// A running 720 x 1280 scene with a gravity-free physics world and the game's sprite sheet, the
/// stage every gameplay object test plays on.
class GameWorld {
public:
    static constexpr float width = 720.0f;
    static constexpr float height = 1280.0f;
    static constexpr double frame = 1.0 / 60.0;

    explicit GameWorld(bool draw = false) : harness(options(draw)) {
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        scene = engine::Scene::create();
        scene->setContentSize({width, height});
        world = engine::PhysicsWorld::attachTo(scene);
        // With no gravity, a body's motion comes only from what the object under test does to it.
        world->setGravity({0.0f, 0.0f});
        harness.run(scene);
        engine::Audio::setInstance(&audio);
    }
    // The recorder is a member and dies after this body runs, so the global pointer to it is
    // cleared first.
    ~GameWorld() { engine::Audio::setInstance(nullptr); }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    /// Paths of the effects played so far.
    std::vector<std::string> effects() const {
        std::vector<std::string> paths;
        for (const auto& call : audio.getCalls(engine::RecordingAudioEngine::Op::PlayEffect)) {
            paths.push_back(call.path);
            // Reading the list also checks that each effect was played once through at default
            // pitch, pan and gain, so a call with other settings fails the test.
            EXPECT_FALSE(call.loop);
            EXPECT_EQ(call.pitch, 1.0f);
            EXPECT_EQ(call.pan, 0.0f);
            EXPECT_EQ(call.gain, 1.0f);
        }
        return paths;
    }

    // Static because it runs in the constructor's initializer list, before any member exists.
    static testsupport::EngineHarness::Options options(bool draw) {
        testsupport::EngineHarness::Options o;
        o.frameSize = {width, height};
        o.designSize = {width, height};
        o.draw = draw;
        return o;
    }

    Ship* addShip(WeaponType weapon = WeaponType::MachineGun) {
        Ship* ship = Ship::create(weapon);
        scene->addChild(ship, 3);
        return ship;
    }

    void step(double seconds) { harness.stepSeconds(seconds); }
    void frames(uint64_t n) { harness.stepFrames(n); }

    /// Every node of the running scene with this tag, cast to T.
    template <class T> std::vector<T*> all(int tag) const {
        std::vector<T*> out;
        for (engine::Node* node : testsupport::EngineHarness::findAllByTag(tag)) {
            // Nodes that carry the tag but are not a T are left out, so the count can be lower
            // than the number of tagged nodes.
            if (T* typed = dynamic_cast<T*>(node)) {
                out.push_back(typed);
            }
        }
        return out;
    }

    static engine::PhysicsBody* body(const engine::Node* node) {
        // Gives null when the node has no body or one of another type.
        return dynamic_cast<engine::PhysicsBody*>(node->getPhysicsBody());
    }

    /// The fields of a level action that movements read.
    struct ActionFields {
        ActionType type = ActionType::Line;
        float duration = 1.0f;
        float fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;
        float angleFrom = 0.0f, angleTo = 0.0f, radius = 0.0f, amplitude = 0.0f;
        bool keepRadius = false;
        bool aim = false;
        float fireInterval = 0.0f;
        float startDelay = 0.0f;
    };

    /// A level action built in memory; it lives as long as this world.
    const zelnarok::fbs::Action* action(const ActionFields& f) {
        // The builder lives on the heap, so moving its owner into buffers, or growing that vector,
        // leaves the returned pointer valid.
        auto builder = std::make_unique<flatbuffers::FlatBufferBuilder>();
        // Positional like the fixture's call; the fields after fireInterval are left at their
        // defaults.
        auto offset = zelnarok::fbs::CreateAction(
            *builder, 0.0f, f.type, f.startDelay, f.angleFrom, f.angleTo, f.keepRadius, f.radius, f.duration,
            f.fromX, f.fromY, f.toX, f.toY, f.amplitude, BreakableType::Meteoroid, 1, BonusType::None,
            ColorType::None, f.aim, f.fireInterval);
        builder->Finish(offset);
        const auto* result = flatbuffers::GetRoot<zelnarok::fbs::Action>(builder->GetBufferPointer());
        buffers.push_back(std::move(builder));
        return result;
    }

    testsupport::EngineHarness harness;
    engine::RecordingAudioEngine audio;
    engine::Scene* scene = nullptr;
    engine::PhysicsWorld* world = nullptr;
    // Owns the memory behind every pointer action has returned; removing an entry invalidates its
    // action.
    std::vector<std::unique_ptr<flatbuffers::FlatBufferBuilder>> buffers;
};

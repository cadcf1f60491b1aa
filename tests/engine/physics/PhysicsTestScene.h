/*
 * Gives physics tests a running scene in which bodies are reported when they touch, and a log of
 * those reports. Building the object attaches the world, runs the scene and installs the listener;
 * add and circle then place bodies, step lets frames pass, and reports holds what the listener
 * saw.
 */
#pragma once

#include "engine/base/Vec2.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerPhysicsContact.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

/// A running scene with a gravity-free world and a listener that records every reported contact
/// as the pair of node tags (lower tag first) and the frame it came in.
class PhysicsTestScene {
public:
    struct Report {
        int tagA;
        int tagB;
        uint64_t frame;
        bool operator==(const Report&) const = default;
    };

    // The listener captures this, so the object must stay at one address while its scene runs.
    PhysicsTestScene() {
        scene = engine::Scene::create();
        world = engine::PhysicsWorld::attachTo(scene);
        world->setGravity({0.0f, 0.0f});
        harness.run(scene);
        auto* listener = engine::EventListenerPhysicsContact::create();
        listener->onContactBegin = [this](engine::PhysicsContact& contact) {
            engine::Node* a = contact.getNodeA();
            engine::Node* b = contact.getNodeB();
            // A side without a node counts as tag -1. Sorting makes the report independent of the
            // order the engine names the two: tags 7 and 3 are stored as 3, 7.
            int ta = a ? a->getTag() : -1, tb = b ? b->getTag() : -1;
            reports.push_back(Report{std::min(ta, tb), std::max(ta, tb),
                                     engine::Director::getInstance()->getTotalFrames()});
            // Runs after the report is stored, so the callback already finds its contact in
            // reports.
            if (onContact) {
                onContact(contact);
            }
            return true;
        };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                                      scene);
    }

    /// Adds a node carrying `body` to the scene at `position`.
    engine::Node* add(engine::PhysicsBody* body, const engine::Vec2& position, int tag, uint32_t category,
                      uint32_t contactTest, engine::Node* parent = nullptr) {
        // With no collision mask and no gravity, bodies are not meant to push each other or fall,
        // so a test decides how they move.
        body->setCategoryBitmask(category);
        body->setContactTestBitmask(contactTest);
        body->setCollisionBitmask(0);
        body->setGravityEnabled(false);
        engine::Node* node = engine::Node::create();
        node->setAnchorPoint(engine::anchorMiddle);
        // Counts in the space of the node's parent: with a parent given, it is an offset from that
        // parent and not a place in the scene.
        node->setPosition(position);
        node->setTag(tag);
        node->setPhysicsBody(body);
        (parent ? parent : scene)->addChild(node);
        return node;
    }

    engine::Node* circle(float radius, const engine::Vec2& position, int tag, uint32_t category,
                         uint32_t contactTest, bool dynamic = true) {
        auto* body = engine::PhysicsBody::createCircle(radius);
        body->setDynamic(dynamic);
        return add(body, position, tag, category, contactTest);
    }

    void step(uint64_t frames = 1) { harness.stepFrames(frames); }

    testsupport::EngineHarness harness;
    engine::Scene* scene = nullptr;
    engine::PhysicsWorld* world = nullptr;
    std::vector<Report> reports;
    std::function<void(engine::PhysicsContact&)> onContact;
};

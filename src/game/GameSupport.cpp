/*
 * Builds physics bodies and particle effects for gameplay objects and wraps a few engine-wide
 * services. The functions keep no state of their own: each call reads or changes the engine's
 * shared director, scheduler or frame cache. The body and explosion factories return null when the
 * engine cannot create the object, so callers must check before using the result.
 */
#include "src/game/GameSupport.h"

#include "engine/particles/ParticleExplosion.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "src/data/SoundModule.h"
#include "src/game/GameTables.h"

using namespace gametables;

namespace {
constexpr const char* starTexture = "star_particle.png";
}

engine::PhysicsBody* makeBody(float radius, bool dynamic, uint32_t category, uint32_t contactTest) {
    engine::PhysicsBody* body = engine::PhysicsBody::createCircle(
        radius, engine::PhysicsMaterial{bodyDensity, bodyRestitution, bodyFriction});
    if (!body) {
        return nullptr;
    }
    body->setDynamic(dynamic);
    body->setGravityEnabled(false);
    body->setCategoryBitmask(category);
    body->setContactTestBitmask(contactTest);
    // Bodies overlap instead of pushing each other apart; hits are noticed only through the
    // category and contact test masks above.
    body->setCollisionBitmask(0);
    return body;
}

engine::PhysicsBody* bodyOf(const engine::Node* node) {
    // The cast also yields null for a null node, so one check on the result covers both cases.
    return node ? dynamic_cast<engine::PhysicsBody*>(node->getPhysicsBody()) : nullptr;
}

engine::Vec2 scenePosition(const engine::Node* node) {
    // Unlike bodyOf, this needs a non-null node. A node without a parent returns its position
    // unconverted.
    engine::Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

movement::Frame visibleFrame() {
    engine::Director* director = engine::Director::getInstance();
    return {director->getVisibleSize(), director->getVisibleOrigin()};
}

engine::ParticleSystem* makeExplosion(int particles, float size, const engine::Color3B& color) {
    engine::ParticleExplosion* blast = engine::ParticleExplosion::createWithTotalParticles(particles);
    if (!blast) {
        return nullptr;
    }
    blast->setDirectionOriented(true);
    blast->setSpeed(180.0f);
    blast->setLife(0.5f);
    blast->setLifeVar(1.0f);
    blast->setStartSize(size);
    blast->setStartSizeVar(0.0f);
    blast->setEndSize(size);
    blast->setEndSizeVar(0.0f);
    // The float divisor matters: 154 becomes about 0.604, whereas integer division would turn
    // every channel below 255 into 0.
    engine::Color4F start{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
    blast->setStartColor(start);
    blast->setStartColorVar({0.0f, 0.0f, 0.0f, 0.0f});
    blast->setEndColor({start.r, start.g, start.b, 0.0f});
    blast->setEndColorVar({0.0f, 0.0f, 0.0f, 0.0f});
    // If the frame is not in the cache, the explosion keeps the look it was created with.
    if (engine::SpriteFrame* star =
            engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(starTexture)) {
        blast->setSpriteFrame(star);
    }
    blast->setAutoRemoveOnFinish(true);
    return blast;
}

engine::ParticleSystem* makeParticles(const char* plist) {
    return engine::ParticleSystem::create(plist);
}

void setTimeScale(float scale) {
    // The scale stays in force until the next call, so whoever changes it must set 1.0 again.
    engine::Director::getInstance()->getScheduler()->setTimeScale(scale);
}

void playSoundEffect(const char* path) { SoundModule::playEffect(path, false, 1.0f, 0.0f, 1.0f); }

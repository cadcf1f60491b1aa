/*
 * Controls the player's ship: it fires its weapon's pattern, carries a shield, explodes and comes
 * back, and rises for a turbo and sinks again. The contact mask decides whether it can be hit:
 * explode clears it to the inactive mask and only activate restores it. The turbo state lives in
 * turboEffect, which is null at rest, an active jet during the turbo and a stopped jet on the way
 * down. Shield images are found again by tag.
 */
#include "src/game/Ship.h"

#include "engine/actions/CallFunc.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleBy.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Create.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "src/game/GameSupport.h"
#include "src/game/Missile.h"
#include "src/game/Movement.h"

using namespace gametables;

namespace {

constexpr const char* shieldImage = "shield.png";
constexpr float shieldScale = 1.6f;

engine::Sprite* makeShieldImage(engine::Node* ship) {
    engine::Sprite* image = engine::Sprite::createWithSpriteFrameName(shieldImage);
    if (image) {
        image->setScale(shieldScale);
        ship->addChild(image);
        image->setNormalizedPosition({0.5f, 0.5f});
    }
    return image;
}

} // namespace

Ship* Ship::create(WeaponType weapon) {
    return engine::createObject<Ship>(weapon);
}

Ship::~Ship() = default;

bool Ship::init(WeaponType kind) {
    const WeaponInfo* info = weaponInfo(kind);
    // An unknown weapon fails before any field is touched, as there is no image or fire pattern
    // for it.
    if (!info) {
        return false;
    }
    shielded = false;
    weapon = kind;
    turboEffect = nullptr;
    // A missing frame is reported by the engine; the ship still flies, unseen, rather than failing.
    if (!engine::Sprite::init()) {
        return false;
    }
    initWithSpriteFrameName(info->shipImage);
    setTag(tagShip);
    setAnchorPoint({0.5f, 0.5f});
    setNormalizedPosition({0.5f, shipRestFraction});

    float h = visibleFrame().size.height;
    restY = shipRestFraction * h;
    turboY = shipTurboFraction * h;
    // Negative, as the way back is downwards: rest height 100 and turbo height 300 give -200.
    turboReturn = -(turboY - restY);

    setPhysicsBody(makeBody(shipBodyRadius, true, categoryShip, shipContactMask));
    return true;
}

engine::PhysicsBody* Ship::getBody() const {
    return bodyOf(this);
}

void Ship::fire() {
    engine::Node* parent = getParent();
    const WeaponInfo* info = weaponInfo(weapon);
    if (!parent || !info) {
        return;
    }
    const engine::Vec2 position = getPosition();
    const ShotPattern& pattern = info->pattern;
    // The second bound keeps a count larger than the angle table from reading past its end.
    for (size_t i = 0; i < pattern.count && i < pattern.angles.size(); ++i) {
        Missile* shot = Missile::create(weapon);
        if (!shot) {
            // One shot that cannot be made does not cancel the rest of the pattern.
            continue;
        }
        if (pattern.spins) {
            shot->shoot_boomerang(pattern.angles[i], position);
        } else {
            shot->shoot(pattern.angles[i], position);
        }
        // Shots become siblings of the ship, so they do not move along when it is steered.
        parent->addChild(shot, pattern.z);
        if (pattern.pulses) {
            shot->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::ScaleTo::create(0.15f, 1.5f), engine::ScaleTo::create(0.15f, 1.0f))));
        }
    }
}

void Ship::addShield() {
    // Shields do not stack: a second one leaves the first in place, and one hit still ends it.
    if (shielded) {
        return;
    }
    shielded = true;
    if (engine::Sprite* pulse = makeShieldImage(this)) {
        pulse->setTag(tagShieldPulse);
        pulse->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::ScaleTo::create(0.4f, 1.7f), engine::ScaleTo::create(0.4f, shieldScale))));
    }
    if (engine::Sprite* ring = makeShieldImage(this)) {
        ring->setTag(tagShieldRing);
        // The ring swells to 2.4 while fading out. The zero-length step then puts size and opacity
        // back, so every ripple starts from the shield's edge.
        ring->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::Spawn::create(engine::ScaleTo::create(0.8f, 2.4f), engine::FadeOut::create(0.8f)),
            engine::Spawn::create(engine::ScaleTo::create(0.0f, shieldScale),
                                  engine::FadeIn::create(0.0f)))));
    }
}

void Ship::removeShield() {
    shielded = false;
    removeChildByTag(tagShieldPulse);
    removeChildByTag(tagShieldRing);
    // The burst has no tag and removes itself, so a shield added right afterwards is not confused
    // with it.
    if (engine::Sprite* burst = makeShieldImage(this)) {
        burst->runAction(engine::Sequence::create(
            engine::Spawn::create(engine::ScaleTo::create(0.2f, 2.4f), engine::FadeOut::create(0.2f)),
            engine::RemoveSelf::create()));
    }
}

void Ship::explode() {
    if (engine::Node* parent = getParent()) {
        if (engine::ParticleSystem* blast = makeExplosion(300, 20.0f, engine::Color3B{90, 255, 241})) {
            blast->setPosition(getPosition());
            // The blast belongs to the parent, because a child would fade and grow with the ship.
            parent->addChild(blast, 0);
        }
    }
    if (engine::PhysicsBody* body = getBody()) {
        // Contacts stop at once, before the fade has finished, so the same ship cannot be hit
        // twice.
        body->setContactTestBitmask(shipInactiveMask);
    }
    runAction(engine::Spawn::create(engine::FadeOut::create(0.2f), engine::ScaleBy::create(0.2f, 2.0f)));
}

void Ship::deactivate() {
    if (engine::PhysicsBody* body = getBody()) {
        body->setContactTestBitmask(shipInactiveMask);
    }
}

void Ship::activate() {
    if (engine::PhysicsBody* body = getBody()) {
        body->setContactTestBitmask(shipContactMask);
    }
}

void Ship::res() {
    // Undoes the fade and growth left by explode. Contacts stay off until activate is called.
    setOpacity(255);
    setScale(1.0f);
}

void Ship::pauseShip() {
    // Only the jet and the shield images are paused here; the ship's own actions are not touched.
    if (turboEffect) {
        turboEffect->pause();
    }
    for (int tag : {tagShieldPulse, tagShieldRing}) {
        if (engine::Node* image = getChildByTag(tag)) {
            image->pause();
        }
    }
}

void Ship::resumeShip() {
    if (turboEffect) {
        turboEffect->resume();
    }
    for (int tag : {tagShieldPulse, tagShieldRing}) {
        if (engine::Node* image = getChildByTag(tag)) {
            image->resume();
        }
    }
}

void Ship::startTurboEffect() {
    if (turboEffect) {
        // The jet is still burning, so the ship is climbing or already up and needs no second
        // climb.
        if (turboEffect->isActive()) {
            return;
        }
        // On the way back: the climb starts again from here.
        stopActionByTag(tagShipReturn);
        turboEffect->removeFromParent();
        turboEffect = nullptr;
    }

    float y = getPositionY();
    // Time and distance both start from the current height, so a climb begun halfway down takes
    // half the time and still ends at turboY.
    float seconds = movement::turboClimbDuration(y, restY, turboY, turboClimbSeconds);
    runAction(engine::MoveBy::create(seconds, {0.0f, turboY - y}));

    engine::ParticleSystem* jet = makeParticles("particles.plist");
    if (!jet) {
        // The jet's look is missing (reported by the engine); the turbo itself must still run.
        jet = engine::ParticleSystem::createWithTotalParticles(0);
    }
    jet->setAnchorPoint({0.5f, 0.5f});
    // The jet must not remove itself when its particles run out, because turboEffect still points
    // to it; finishTurboReturn removes it and clears the pointer together.
    jet->setAutoRemoveOnFinish(false);
    jet->setPositionType(engine::ParticleSystem::PositionType::Free);
    turboEffect = jet;
    addChild(jet, 0);
    jet->setNormalizedPosition({0.5f, 0.5f});

    if (engine::Sprite* flash = engine::Sprite::createWithSpriteFrameName(shieldImage)) {
        flash->setScale(0.0f);
        flash->setOpacity(0);
        addChild(flash);
        flash->setNormalizedPosition({0.5f, 0.5f});
        flash->runAction(engine::Sequence::create(
            engine::Spawn::create(engine::ScaleTo::create(0.4f, 20.0f), engine::FadeIn::create(0.4f)),
            engine::RemoveSelf::create()));
    }
}

void Ship::stopTurboEffect() {
    // The move is a fixed offset, so the ship lands on restY only if it starts from turboY.
    engine::Sequence* back =
        engine::Sequence::create(engine::MoveBy::create(turboReturnSeconds, {0.0f, turboReturn}),
                                 engine::CallFunc::create([this] { finishTurboReturn(); }));
    // The tag lets startTurboEffect cancel the descent together with its callback when a new turbo
    // begins midway.
    back->setTag(tagShipReturn);
    runAction(back);
    if (turboEffect) {
        // This only ends the emission. The pointer stays set during the descent, which is how
        // PlayField still sees a turbo.
        turboEffect->stopSystem();
    }
}

void Ship::finishTurboReturn() {
    // A jet that is active belongs to a newer turbo and must be left running.
    if (turboEffect && !turboEffect->isActive()) {
        turboEffect->removeFromParent();
        turboEffect = nullptr;
    }
}

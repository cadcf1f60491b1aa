/*
 * Creates the player's shots and moves them through the velocity of their physics body. A shot is
 * launched by shoot or shoot_boomerang and steers no further until follow gives it a target; from
 * then on a repeating step aims it again. The target is a plain pointer, so its node has to stay
 * alive while the shot homes in.
 */
#include "src/game/Missile.h"

#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateBy.h"
#include "engine/base/Create.h"
#include "engine/physics/PhysicsBody.h"
#include "src/game/GameSupport.h"
#include "src/game/Movement.h"

using namespace gametables;

Missile* Missile::create(WeaponType weapon) {
    return engine::createObject<Missile>(weapon);
}

bool Missile::init(WeaponType kind) {
    const WeaponInfo* info = weaponInfo(kind);
    if (!info || !engine::Sprite::init()) {
        return false;
    }
    initWithSpriteFrameName(info->shotImage);
    target = nullptr;
    weapon = kind;
    setTag(tagMissile);
    setPhysicsBody(makeBody(info->shotRadius, true, categoryMissile, missileContactMask));
    return true;
}

engine::PhysicsBody* Missile::getBody() const {
    return bodyOf(this);
}

void Missile::shoot(float angle, const engine::Vec2& position) {
    setRotation(angle);
    setPosition(position);
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity(movement::velocityAtAngle(angle, missileSpeed));
    }
}

void Missile::shoot_boomerang(float angle, const engine::Vec2& position) {
    spin();
    setPosition(position);
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity(movement::velocityAtAngle(angle, missileSpeed));
    }
}

void Missile::spin() {
    // 30 degrees every 0.02 s makes 1500 degrees a second.
    runAction(engine::RepeatForever::create(engine::RotateBy::create(spinStepSeconds, spinDegrees)));
}

void Missile::follow(engine::Node* node) {
    target = node;
    if (engine::PhysicsBody* body = getBody()) {
        // Adds the ship to the reported contacts and keeps the rest: the mask from init, 9
        // (breakable 8, frame 1), becomes 25.
        body->setContactTestBitmask(body->getContactTestBitmask() | categoryShip);
    }
    spin();
    schedule([this](float dt) { update_direction(dt); }, "update_direction", homingStepSeconds);
}

void Missile::update_direction(float) {
    engine::PhysicsBody* body = getBody();
    if (!target || !body) {
        return;
    }
    // Both positions are converted to scene coordinates, so the direction is right even when shot
    // and target have different parents.
    body->setVelocity(movement::velocityTowards(scenePosition(this), scenePosition(target), missileSpeed));
}

/*
 * Builds a shot, launches it with one of three velocities and takes it out of the scene once it
 * has left the screen. A shot is created first, and a launch method then sets its position and
 * velocity once; nothing here steers it afterwards. Entering the scene starts the per-frame
 * update, which hands position, velocity and margin to the static exit test.
 */
#include "src/game/MissileUfo.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/physics/PhysicsBody.h"
#include "src/data/LevelLimits.h"
#include "src/game/GameSupport.h"
#include "src/game/Movement.h"

#include <algorithm>

using namespace gametables;

MissileUfo* MissileUfo::create(BreakableType shooter) {
    // The limit is tested before anything is built, so a refused shot costs no object, and callers
    // must be ready for nullptr.
    if (liveCount() >= levellimits::liveEnemyShots) {
        engine::ErrorLog::reportOnce("level playback: enemy shots held back, " +
                                     std::to_string(levellimits::liveEnemyShots) + " are in flight already");
        return nullptr;
    }
    return engine::createObject<MissileUfo>(shooter);
}

bool MissileUfo::init(BreakableType shooter) {
    if (!engine::Sprite::init()) {
        return false;
    }
    initWithSpriteFrameName(shooter == BreakableType::Ufo1 ? "missile_laser.png" : "missile_ufo.png");
    setTag(tagEnemyShot);
    setPhysicsBody(makeBody(enemyShotBodyRadius, true, categoryEnemyShot, enemyShotContactMask));
    return true;
}

engine::PhysicsBody* MissileUfo::getBody() const {
    return bodyOf(this);
}

void MissileUfo::shoot(const engine::Vec2& from, const engine::Vec2& to) {
    setPosition(from);
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity(movement::velocityTowards(from, to, enemyShotSpeed));
    }
}

void MissileUfo::shoot_straight(const engine::Vec2& from) {
    setPosition(from);
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity({0.0f, -enemyStraightShotSpeed});
    }
}

void MissileUfo::shoot_multi(float angle, const engine::Vec2& from) {
    setRotation(angle);
    engine::Size size = visibleFrame().size;
    // The start point becomes a fraction of the visible size: x 100 on a width of 400 gives 0.25.
    setNormalizedPosition({from.x / size.width, from.y / size.height});
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity(movement::velocityAtAngle(angle, enemyShotSpeed));
    }
}

void MissileUfo::onEnter() {
    engine::Sprite::onEnter();
    scheduleUpdate();
}

void MissileUfo::update(float) {
    engine::PhysicsBody* body = getBody();
    if (!body) {
        return;
    }
    const engine::Size& content = getContentSize();
    // The larger scale is applied to the longest extent, and abs keeps a mirrored shot's margin
    // positive. A 20 by 40 image at scale 2 gives 80, if the body's diameter is below 40.
    float margin = std::max({content.width, content.height, 2.0f * enemyShotBodyRadius}) *
                   std::max(std::abs(getScaleX()), std::abs(getScaleY()));
    movement::Frame frame = visibleFrame();
    if (isGone(scenePosition(this), body->getVelocity(), margin, frame.origin, frame.size)) {
        removeFromParent();
    }
}

bool MissileUfo::isGone(const engine::Vec2& p, const engine::Vec2& v, float margin,
                        const engine::Vec2& origin, const engine::Size& size) {
    // Outside on one axis and not coming back on that axis: a straight flight never re-enters.
    float left = origin.x - margin;
    float right = origin.x + size.width + margin;
    float bottom = origin.y - margin;
    float top = origin.y + size.height + margin;
    // Zero velocity counts as not coming back, so a shot falling straight down beyond the left
    // edge is removed too.
    return (p.x < left && v.x <= 0.0f) || (p.x > right && v.x >= 0.0f) || (p.y < bottom && v.y <= 0.0f) ||
           (p.y > top && v.y >= 0.0f);
}

/*
 * Builds a pickup sprite whose image depends on its kind, then drops it at a constant speed.
 * Creation sets no velocity, so the pickup stays still until move() is called.
 */
#include "src/game/Bonus.h"

#include "engine/base/Create.h"
#include "engine/physics/PhysicsBody.h"
#include "src/game/GameSupport.h"

using namespace gametables;

Bonus* Bonus::create(BonusType type) {
    return engine::createObject<Bonus>(type);
}

bool Bonus::init(BonusType kind) {
    const char* image = bonusImage(kind);
    if (!image || !engine::Sprite::init()) {
        return false;
    }
    type = kind;
    initWithSpriteFrameName(image);
    setTag(tagBonus);
    setPhysicsBody(makeBody(bonusBodyRadius, true, categoryBonus, bonusContactMask));
    return true;
}

engine::PhysicsBody* Bonus::getBody() const {
    return bodyOf(this);
}

void Bonus::move(const engine::Vec2& position) {
    engine::Size size = visibleFrame().size;
    setNormalizedPosition({position.x / size.width, position.y / size.height});
    // Without a body the pickup is placed but gets no fall velocity.
    if (engine::PhysicsBody* body = getBody()) {
        body->setVelocity({0.0f, -bonusFallSpeed});
    }
}

/*
 * Builds the blast sprite from the tank weapon's shot image, and gives it a tag and a body. It
 * stays idle after creation until explode() places it and starts the sequence that ends in its
 * removal.
 */
#include "src/game/Bomb.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/ScaleBy.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Create.h"
#include "engine/physics/PhysicsBody.h"
#include "src/game/GameSupport.h"
#include "src/game/GameTables.h"

using namespace gametables;

Bomb* Bomb::create() {
    return engine::createObject<Bomb>();
}

bool Bomb::init() {
    if (!engine::Sprite::init()) {
        return false;
    }
    initWithSpriteFrameName(weapons[static_cast<int>(WeaponType::Tank)].shotImage);
    setTag(tagBomb);
    setPhysicsBody(makeBody(bombBodyRadius, true, categoryBomb, bombContactMask));
    return true;
}

void Bomb::explode(const engine::Vec2& position) {
    engine::Size size = visibleFrame().size;
    // Scene points become fractions of the visible size: x 100 in a frame 400 wide gives 0.25.
    setNormalizedPosition({position.x / size.width, position.y / size.height});
    setOpacity(190);
    runAction(engine::Sequence::create(engine::ScaleBy::create(0.1f, 5.0f), engine::Blink::create(0.2f, 5),
                                       engine::RemoveSelf::create()));
}

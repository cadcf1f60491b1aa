#pragma once

#include "engine/scene/Sprite.h"
#include "src/game/GameTables.h"

namespace engine {
class PhysicsBody;
}

/// A pickup left by a destroyed breakable; it falls until the ship or the bottom edge takes it.
class Bonus : public engine::Sprite {
public:
    /// Null for `None` and for values outside the pickup table: such a pickup leaves nothing.
    static Bonus* create(BonusType type);

    using engine::Sprite::init;
    virtual bool init(BonusType kind);

    /// Places the pickup at `position` (scene points) and lets it fall at 200 points per second.
    void move(const engine::Vec2& position);

    engine::PhysicsBody* getBody() const;

    BonusType type = BonusType::None;
};

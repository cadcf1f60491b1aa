#pragma once

#include "engine/scene/Sprite.h"
#include "src/game/GameTables.h"

namespace engine {
class PhysicsBody;
}

/// A shot of the player. A boomerang spins and, once turned into a homing shot by `follow`,
/// steers back to its target.
class Missile : public engine::Sprite {
public:
    static Missile* create(WeaponType weapon);

    using engine::Sprite::init;
    /// False for a weapon kind outside the table.
    virtual bool init(WeaponType weapon);

    /// Turns the shot to `angle` (degrees, clockwise; -90 is straight up), places it and launches it.
    void shoot(float angle, const engine::Vec2& position);
    /// The same launch with an endless spin; the sprite is not turned to the angle.
    void shoot_boomerang(float angle, const engine::Vec2& position);
    /// Makes the shot home in on `node` (not owned: the scene keeps both alive together).
    void follow(engine::Node* node);
    /// One homing step: full speed towards the target; without a target the velocity stays.
    void update_direction(float dt);

    engine::PhysicsBody* getBody() const;

    WeaponType weapon = WeaponType::MachineGun;
    engine::Node* target = nullptr;

private:
    void spin();
};

#pragma once

#include "engine/scene/Sprite.h"
#include "src/game/GameTables.h"

namespace engine {
class ParticleSystem;
class PhysicsBody;
} // namespace engine

/// The player's ship: its look and weapon come from its `WeaponType`. The game scene moves it and
/// drives its timers; the ship spawns its shots into its parent and runs its own shield, turbo
/// and death effects.
class Ship : public engine::Sprite {
public:
    static Ship* create(WeaponType weapon);
    ~Ship() override;

    using engine::Sprite::init;
    /// False for a weapon kind outside the table.
    virtual bool init(WeaponType weapon);

    /// Spawns the shots of the ship's kind into its parent; nothing without a parent.
    void fire();
    void addShield();
    void removeShield();
    void explode();
    /// Only a returning boomerang still touches a deactivated ship.
    void deactivate();
    void activate();
    /// The look after `explode`: opaque, scale 1 (the contact mask is `activate`'s job).
    void res();
    /// Pauses the turbo effect and the shield images; the ship itself is paused by its scene.
    void pauseShip();
    void resumeShip();
    void startTurboEffect();
    void stopTurboEffect();

    engine::PhysicsBody* getBody() const;

    bool shielded = false;
    /// Present from the start of a turbo until its return move has ended and it stopped emitting;
    /// the ship is invulnerable to contact meanwhile. Owned as a child of the ship.
    engine::ParticleSystem* turboEffect = nullptr;
    float restY = 0.0f;
    float turboY = 0.0f;
    float turboReturn = 0.0f;
    WeaponType weapon = WeaponType::MachineGun;

private:
    void finishTurboReturn();
};

#pragma once

#include "engine/app/Director.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "src/game/GameTables.h"

#include <array>

namespace engine {
class LabelAtlas;
class ParticleSystem;
class PhysicsContact;
} // namespace engine

class Bonus;
class Breakable;
class Ship;

/// Steering factor, by the setting "swipe" (0, 1 or 2).
inline constexpr std::array<float, 3> swipeSpeeds{0.002f, 0.003f, 0.004f};

/// The integer hash behind the screen shake; the result lies in (-1, 1].
float noise(int x, int y);

/// What every scene that flies the ship does the same way: the screen frame and the bottom edge,
/// the ship with its steering and autofire, the contact rules, bomb blasts, the turbo with its hit
/// combo and rating, the screen shake and the respawn. The game scene and the practice derive from
/// it and decide what a destroyed breakable, a pickup and a hit on the ship mean for them.
class PlayField : public engine::Layer {
public:
    static constexpr int tagHitZone = 1;
    static constexpr int tagEndZone = 2;

    /// The rating word of a combo count at turbo end: "" up to 10, then GOOD, NICE, GREAT, PERFECT.
    static const char* comboRating(int count);

    // --- set-up ------------------------------------------------------------------------------------
    /// The director's visible area, and the ship's bounds: 5 % to 95 % of the visible width.
    void measureField();
    /// The hidden combo counter at (0.5, 0.7), at z-order `z`; the rating word uses the same z.
    void createComboLabel(int z);
    void createHitZone();
    void createEndZone();
    /// The ship of `weapon`, at z-order 5; null (and nothing added) when it cannot be made.
    Ship* addShip(WeaponType weapon);
    /// Reads the fire interval of the ship's weapon (`weapon` when there is no ship) and schedules
    /// autofire after `firstDelay`.
    void startAutofire(WeaponType weapon, float firstDelay);
    /// The touch drag, the held steering of keys and gamepads (with the director's steering feel
    /// set to `steeringFeel`), and the contact begins.
    void listenToPlay();
    /// Keys and sticks: a tap moves the ship 5 points of drag; a hold starts at 110 points a second
    /// and reaches 417 (a touch's brisk swipe) in 0.4 s.
    static constexpr engine::Director::SteeringFeel steeringFeel{5.0f, 110.0f, 417.0f, 0.4f};

    // --- steering and fire -------------------------------------------------------------------------
    /// Moves the ship by a touch's movement `delta` (points), within [minShipX, maxShipX].
    void steerShip(const engine::Vec2& delta);
    void autofire(float dt);

    // --- contacts ----------------------------------------------------------------------------------
    /// Each pair is put in order once, the node whose kind decides the rule first, then one switch
    /// over that kind applies the rule. Always true.
    bool onContactBegin(engine::PhysicsContact& contact);
    /// Damages a breakable; a negative `damage` stands for 100000, which destroys any that can be
    /// damaged. True when this hit destroyed it.
    virtual bool hitUfo(Breakable* breakable, int damage) = 0;
    /// A pickup that touched the ship (`other`); the pickup has already left the scene. Its sound,
    /// then what the scene makes of it (`onPickup`), then its effect: a turbo, or a shield.
    void hitBonus(Bonus* bonus, engine::Node* other);
    virtual void hitShip() = 0;
    /// While hitShip runs: the level action that released what hit the ship (-1 for none).
    int hitRelease = -1;
    void explodeBomb(const engine::Vec2& position);

    // --- turbo, shake and respawn ------------------------------------------------------------------
    void turbo();
    void showTurboCombo();
    void onTurboEnd(float dt);
    void onShakeScreen(float dt);
    void onRes(float dt);

    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    float minShipX = 0.0f;
    float maxShipX = 0.0f;
    float swipeSpeed = 0.0f;
    float fireInterval = 0.0f;
    int turboCount = 0;
    int comboCount = 0;
    /// The last ship is down: no steering, and a boomerang reaching the frame is gone.
    bool shipDown = false;
    engine::LabelAtlas* comboLabel = nullptr;
    Ship* ship = nullptr;
    engine::ParticleSystem* galaxy = nullptr;

protected:
    /// The start of a hit on the ship: a raised shield absorbs it (false); otherwise slow motion,
    /// no autofire, and the ship explodes (true).
    bool shipTakesHit();
    void scheduleAutofire(float firstDelay);
    void startShake();
    /// Called once the last running turbo has ended, before the rating shows.
    virtual void onTurboOver() {}
    /// What a pickup means to the scene beyond its sound and effect (stars, points); nothing here.
    virtual void onPickup(BonusType) {}

private:
    void missileHit(engine::Node* missile, engine::Node* other);
    void showRating();

    /// Seconds the running screen shake has lasted. Each scene keeps its own, so a game never
    /// starts inside the shake another game left running (its replay would differ).
    float shakeElapsed = 0.0f;
    int comboZ = 0;
};

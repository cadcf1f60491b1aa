#pragma once

#include "engine/scene/Sprite.h"
#include "src/game/GameTables.h"
#include "src/game/LiveCount.h"

#include <cstdint>

namespace engine {
class PhysicsBody;
}

class Ship;

/// Everything the player shoots at. A level action releases one; it stays transparent and inert
/// until its movement starts, takes damage from the contact handler and, when destroyed, explodes
/// and splits, bursts or leaves its pickup according to its kind.
class Breakable : public engine::Sprite {
public:
    /// Null for a kind outside the table (the practice's waits carry such a kind and release nothing).
    static Breakable* create(BreakableType kind, unsigned char health, BonusType bonus, Ship* ship,
                             ColorType color);
    /// Breakables alive now; create() refuses one past levellimits::liveBreakables.
    static int liveCount() { return LiveCount<Breakable>::live(); }
    ~Breakable() override;

    using engine::Sprite::init;
    virtual bool init(BreakableType kind, unsigned char hitPoints, BonusType pickup, ColorType tint);

    // --- damage and destruction ------------------------------------------------------------------
    /// True when this call destroyed the breakable. A comet, or a breakable with no hit points left
    /// (created with none, or already destroyed), cannot be hurt: it plays the void sound.
    bool damage(int amount);
    /// Disables the body, bursts into particles and removes the breakable after 0.2 s.
    void explode(int particles, float size);
    /// Releases two fragments of `kind` that carry this breakable's hit points, pickup and tint.
    void split(BreakableType kind);
    void rainbow();
    void addLifeBar();

    // --- movement --------------------------------------------------------------------------------
    /// Enables the body, starts firing and the movement of the action's type.
    void startAction(const zelnarok::fbs::Action* action);
    /// Blinks at the start position for `delay` seconds, then `startAction`.
    void delayAction(float delay, const zelnarok::fbs::Action* action);
    void moveTo(float duration, const engine::Vec2& target, float fadeIn);
    void moveWave(float duration, float x0, float x1, float y0, float y1, float amplitude, float phaseSweep,
                  bool horizontal);
    void moveCircular(float duration, float angleFrom, float angleTo, float radius, bool keepRadius,
                      float cxFrom, float cyFrom, float cxTo, float cyTo);
    void posAtAngle(float angle, float radius, float cx, float cy);

    // --- timer steps -----------------------------------------------------------------------------
    void fire(float dt);
    void fire_straight(float dt);
    void fire_multi(float dt);
    void update_follow(float dt);
    void shield_random(float dt);
    void comet_attack(float dt);
    void fire_straight_ufo(float dt);
    void hammer_attack(float dt);
    void zigzag_boss();

    engine::PhysicsBody* getBody() const;

    Ship* ship = nullptr;
    engine::Sprite* lifeBar = nullptr;
    float circleRadius = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float sway = 0.0f;
    int32_t health = 0;
    int8_t phase = gametables::bossStartPhase;
    int32_t maxHealth = 0;
    int32_t score = 0;
    BreakableType type = BreakableType::Meteoroid;
    BonusType bonus = BonusType::None;
    ColorType color = ColorType::None;
    /// Index of the level action that released this breakable (or the one it split or burst from);
    /// -1 outside a level's playback.
    int releasedBy = -1;

private:
    LiveCount<Breakable> counted;
    bool isRock() const;
    void scheduleStep(void (Breakable::*step)(float), const char* key, float interval,
                      unsigned repeat = 0xffffffffu, float delay = 0.0f);
    /// A breakable spawned by this one: same ship, added to the parent at z-order 1, body enabled.
    Breakable* spawn(BreakableType kind, unsigned char hitPoints, BonusType pickup, ColorType tint);
    void finishHammer();
    void updateLifeBar();
};

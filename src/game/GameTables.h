#pragma once

// Per-kind constants of the gameplay objects: ships and their shots, breakables, pickups, tints and
// the boss's phases. Tables are indexed by the enum value; the lookup functions below return null
// (or false) for values outside a table, so a bad level value can never read past an array.

#include "engine/base/Color3B.h"
#include "schema/levels_generated.h"

#include <array>
#include <cstdint>

using ActionType = zelnarok::fbs::ActionType;
using BreakableType = zelnarok::fbs::BreakableType;
using BonusType = zelnarok::fbs::BonusType;
using ColorType = zelnarok::fbs::ColorType;
using WeaponType = zelnarok::fbs::WeaponType;
using Action = zelnarok::fbs::Action;

namespace gametables {

// Physics categories (and node tags) of every body of the game.
inline constexpr uint32_t categoryFrame = 1;
inline constexpr uint32_t categoryBottom = 2;
inline constexpr uint32_t categoryMissile = 4;
inline constexpr uint32_t categoryBreakable = 8;
inline constexpr uint32_t categoryShip = 16;
inline constexpr uint32_t categoryEnemyShot = 32;
inline constexpr uint32_t categoryBonus = 64;
inline constexpr uint32_t categoryBomb = 128;
/// Names no body; enemy shots carry it so that nothing but the ship reports them.
inline constexpr uint32_t categoryUnused = 256;

inline constexpr uint32_t shipContactMask =
    categoryBonus | categoryEnemyShot | categoryBreakable | categoryMissile;
/// Deactivated or exploded: only a returning boomerang still reaches the ship.
inline constexpr uint32_t shipInactiveMask = categoryMissile;
inline constexpr uint32_t missileContactMask = categoryBreakable | categoryFrame;
inline constexpr uint32_t bombContactMask = categoryBreakable | categoryFrame;
inline constexpr uint32_t breakableContactMask = categoryBomb | categoryShip | categoryMissile;
inline constexpr uint32_t enemyShotContactMask = categoryUnused | categoryShip;
inline constexpr uint32_t bonusContactMask = categoryShip | categoryBottom;

// Node and action tags.
inline constexpr int tagShip = 16;
inline constexpr int tagMissile = 4;
inline constexpr int tagBreakable = 8;
inline constexpr int tagEnemyShot = 32;
inline constexpr int tagBonus = 64;
inline constexpr int tagBomb = 128;
inline constexpr int tagShieldPulse = 104;
inline constexpr int tagShieldRing = 105;
inline constexpr int tagLifeBar = 106;
inline constexpr int tagShipReturn = 102;
inline constexpr int tagHitFlash = 103;
inline constexpr int tagZigzag = 111;

// Body material shared by every game body.
inline constexpr float bodyDensity = 0.1f;
inline constexpr float bodyRestitution = 1.0f;
inline constexpr float bodyFriction = 0.0f;

inline constexpr float shipBodyRadius = 26.0f;
inline constexpr float bombBodyRadius = 13.0f;
inline constexpr float bonusBodyRadius = 25.0f;
inline constexpr float enemyShotBodyRadius = 8.0f;

inline constexpr float shipRestFraction = 0.18f;
inline constexpr float shipTurboFraction = 0.5f;
inline constexpr float turboClimbSeconds = 0.8f;
inline constexpr float turboReturnSeconds = 0.8f;

inline constexpr float missileSpeed = 800.0f;
inline constexpr float spinDegrees = 30.0f;
inline constexpr float spinStepSeconds = 0.02f;
inline constexpr float homingStepSeconds = 0.02f;

inline constexpr float enemyShotSpeed = 260.0f;
inline constexpr float enemyStraightShotSpeed = 600.0f;
inline constexpr float bonusFallSpeed = 200.0f;
/// A breakable fires only while it is at least this fraction of the visible height above the ship.
inline constexpr float fireHeightMargin = 0.15f;

/// How a weapon's volley leaves the ship.
struct ShotPattern {
    /// Launch angles in firing order (degrees, clockwise; -90 is straight up); the first `count`.
    std::array<float, 3> angles;
    uint8_t count;
    /// Launched spinning instead of turned to its angle (the boomerang).
    bool spins;
    /// Grows to 1.5 times its size and back every 0.3 s while it flies (the tank's bomb shot).
    bool pulses;
    /// Z-order of the shot in the ship's parent.
    int z;
};

/// Everything that makes one weapon, from ship selection to its shots. A new weapon is one row.
struct WeaponInfo {
    /// The name ship selection shows.
    const char* name;
    const char* shipImage;
    /// The weapon's picture beside the ship in ship selection.
    const char* icon;
    const char* shotImage;
    /// Radius of a shot's body, in points.
    float shotRadius;
    /// Seconds between automatic volleys.
    float fireInterval;
    ShotPattern pattern;
    /// Unlocked when the game is completed with this ship.
    const char* achievement;
};

/// Indexed by `WeaponType`.
inline constexpr std::array<WeaponInfo, 4> weapons{{
    {"MACHINE GUN", "ship.png", "burst.png", "missile_burst.png", 8.0f, 0.2f, {{-90.0f}, 1, false, false, 0},
     "achievement_machine_gun"},
    {"THREE WAY", "multi.png", "dual.png", "missile.png", 7.0f, 0.5f,
     {{-100.0f, -90.0f, -80.0f}, 3, false, false, 0}, "achievement_three_way"},
    {"TANK", "tank.png", "bomb.png", "missile_bomb.png", 13.0f, 0.5f, {{-90.0f}, 1, false, true, 0},
     "achievement_bomb"},
    {"BOOMERANG", "ship_boomerang.png", "boomerang.png", "boomerang.png", 16.0f, 0.7f,
     {{-90.0f}, 1, true, false, 2}, "achievement_boomerang"},
}};
static_assert(weapons.size() == static_cast<size_t>(WeaponType::MAX) + 1, "one row per weapon");

enum class Destruction : uint8_t { Pickup, BigExplosion, Split, Never, Burst };

struct BreakableInfo {
    const char* image;
    float scaleX;
    float scaleY;
    float rotation;
    float bodyRadius;
    int scorePerHit;
    bool lifeBar;
    Destruction destruction;
    /// Tints for remaining health 1..5 (colour indices), or -1 where the kind never re-tints.
    std::array<int8_t, 5> tintByHealth;
};

inline constexpr std::array<int8_t, 5> noTint{-1, -1, -1, -1, -1};
inline constexpr std::array<int8_t, 5> rockTints{0, 1, 2, 3, 4};
inline constexpr std::array<int8_t, 5> ufo1Tints{10, 11, 12, 13, 14};
inline constexpr std::array<int8_t, 5> yellowTints{15, 16, 17, 18, 19};
inline constexpr std::array<int8_t, 5> ufo3Tints{5, 6, 7, 8, 9};

inline constexpr std::array<BreakableInfo, 12> breakables{{
    {"meteoroid.png", 1, 1, 0, 32, 10, false, Destruction::Pickup, rockTints},
    {"ufo1.png", 1, 1, 0, 32, 20, false, Destruction::Pickup, ufo1Tints},
    {"ufo2.png", 1, 1, 0, 32, 30, false, Destruction::Pickup, yellowTints},
    {"ufo3.png", 1, 1, 0, 32, 40, false, Destruction::Pickup, ufo3Tints},
    {"ufo4.png", 2, 2, 0, 54, 80, true, Destruction::BigExplosion, noTint},
    {"asteroid.png", 2, 2, 0, 36, 60, false, Destruction::Split, rockTints},
    {"asteroid_xl.png", 2, 2, 0, 54, 80, false, Destruction::Split, rockTints},
    {"duck.png", 1, 1, 0, 32, 1000, false, Destruction::Pickup, yellowTints},
    {"duck.png", -1, 1, 0, 32, 1000, false, Destruction::Pickup, yellowTints},
    {"ship.png", 1, 1, 180, 32, 100, true, Destruction::Pickup, noTint},
    {"comet.png", 2, 2, 0, 32, 0, false, Destruction::Never, noTint},
    {"spike.png", 1, 1, 0, 32, 50, false, Destruction::Burst, noTint},
}};

inline constexpr std::array<engine::Color3B, 23> colors{{
    {255, 255, 255}, {255, 204, 255}, {255, 153, 255}, {255, 101, 255}, {255, 12, 255},  {0, 255, 0},
    {152, 251, 152}, {76, 187, 23},   {0, 165, 114},   {112, 130, 56},  {0, 255, 255},   {176, 223, 229},
    {63, 224, 208},  {0, 128, 129},   {30, 30, 255},   {255, 255, 0},   {248, 228, 115}, {253, 165, 15},
    {204, 119, 34},  {206, 177, 128}, {244, 67, 54},   {255, 154, 2},   {200, 0, 184},
}};

inline constexpr std::array<engine::Color3B, 7> rainbowColors{{
    {255, 0, 0},
    {255, 127, 0},
    {255, 255, 0},
    {0, 255, 0},
    {0, 255, 255},
    {0, 0, 255},
    {139, 0, 255},
}};
inline constexpr float rainbowStepSeconds = 0.5f;

inline constexpr std::array<const char*, 4> bonusImages{"star.png", "turbo.png", "p500.png",
                                                        "bonus_shield.png"};

struct BossPhase {
    float zigzagLegSeconds;
    float dropIntervalSeconds;
    uint8_t droppedHealth;
    ColorType droppedColor;
};

/// Index = the boss's phase: 5 at full health down to 0 near the end.
inline constexpr std::array<BossPhase, 6> bossPhases{{
    {0.5f, 0.20f, 0, ColorType::Red},
    {0.6f, 0.25f, 5, ColorType::OliveGreen},
    {0.7f, 0.30f, 4, ColorType::SeaGreen},
    {0.8f, 0.35f, 3, ColorType::LeafGreen},
    {0.9f, 0.40f, 2, ColorType::PaleGreen},
    {1.0f, 0.45f, 1, ColorType::Green},
}};
inline constexpr int8_t bossStartPhase = 5;

inline const WeaponInfo* weaponInfo(WeaponType weapon) {
    auto index = static_cast<int>(weapon);
    return index >= 0 && index < static_cast<int>(weapons.size()) ? &weapons[index] : nullptr;
}

inline const BreakableInfo* breakableInfo(BreakableType kind) {
    auto index = static_cast<int>(kind);
    return index >= 0 && index < static_cast<int>(breakables.size()) ? &breakables[index] : nullptr;
}

/// The image of a pickup type, or null for `None` and unknown values.
inline const char* bonusImage(BonusType bonus) {
    auto index = static_cast<int>(bonus);
    return index >= 0 && index < static_cast<int>(bonusImages.size()) ? bonusImages[index] : nullptr;
}

/// The fixed tint of a colour index 0..22, or null (Rainbow, None and unknown values).
inline const engine::Color3B* fixedColor(int index) {
    return index >= 0 && index < static_cast<int>(colors.size()) ? &colors[index] : nullptr;
}

/// The tint a kind shows at `health` hit points left, or null when it keeps its tint (kinds that
/// never re-tint, and health outside 1..5).
inline const engine::Color3B* tintForHealth(BreakableType kind, int health) {
    const BreakableInfo* info = breakableInfo(kind);
    if (!info || health < 1 || health > 5) {
        return nullptr;
    }
    return fixedColor(info->tintByHealth[health - 1]);
}

/// The boss's phase at `health` of `maxHealth`: truncated health / (maxHealth + 1) * 6, kept in 0..5.
inline int8_t bossPhaseFor(int health, int maxHealth) {
    double ratio = static_cast<double>(health) / (static_cast<double>(maxHealth) + 1.0) * 6.0;
    int phase = static_cast<int>(ratio);
    return static_cast<int8_t>(phase < 0 ? 0 : (phase > 5 ? 5 : phase));
}

inline const BossPhase& bossPhase(int phase) {
    return bossPhases[phase < 0 ? 0 : (phase > 5 ? 5 : phase)];
}

} // namespace gametables

#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "src/game/GameTables.h"

#include <cstdint>
#include <vector>

namespace engine {
class LabelAtlas;
class ParticleSystem;
class PhysicsContact;
class Scene;
} // namespace engine

namespace zelnarok::fbs {
struct Action;
struct Timeline;
} // namespace zelnarok::fbs

class Bonus;
class Breakable;
class Ship;

/// The practice run a new player flies once: a fixed script built in code, steered and fired as
/// in a real game but with nothing at stake (no score, HUD, lives or game over; a lost ship comes
/// back). When the script has run out it shows "PRACTICE COMPLETED" and goes to the main menu.
class Tutorial : public engine::Layer {
public:
    static constexpr int tagHitZone = 1;
    static constexpr int tagEndZone = 2;
    static constexpr int tagPracticeLabel = 130;
    static constexpr int tagSwipeHint = 131;
    static constexpr int tagCompletedLabel = 132;
    static constexpr int tagPlayback = 133;
    /// The breakable value of the script's Wait actions; it names no kind.
    static constexpr int8_t noBreakable = 12;
    static constexpr float overSeconds = 8.0f;
    static constexpr float overFadeSeconds = 0.5f;

    /// A scene with a gravity-free physics world holding one Tutorial; null when it cannot be built.
    static engine::Scene* createScene(WeaponType weapon);
    static Tutorial* create(WeaponType weapon);

    using engine::Layer::init;
    /// False only when the layer itself cannot be set up.
    virtual bool init(WeaponType weapon);

    /// The practice script as a finished flatbuffers image of one Timeline (no file identifier).
    static std::vector<uint8_t> build_timeline();
    /// The script of this run, read from `practiceTimeline`.
    const zelnarok::fbs::Timeline* getTimeline() const;

    void newGame(WeaponType weapon);
    void onAction();
    void populateUfo(const zelnarok::fbs::Action* action);
    void autofire(float dt);
    void createHitZone();
    void createEndZone();
    /// Moves the ship by a touch's movement `delta` (points), within [minShipX, maxShipX].
    void steerShip(const engine::Vec2& delta);

    bool onContactBegin(engine::PhysicsContact& contact);
    void hitBonus(Bonus* bonus, engine::Node* other);
    void hitShip();
    void explodeBomb(const engine::Vec2& position);
    void turbo();
    void showTurboCombo();
    void onTurboEnd(float dt);
    void onShakeScreen(float dt);
    void onRes(float dt);
    void showCompleted();
    void onOver();

    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    float minShipX = 0.0f;
    float maxShipX = 0.0f;
    float swipeSpeed = 0.0f;
    engine::LabelAtlas* comboLabel = nullptr;
    engine::LabelAtlas* practiceLabel = nullptr;
    engine::LabelAtlas* swipeHintLabel = nullptr;
    Ship* ship = nullptr;
    engine::ParticleSystem* galaxy = nullptr;
    float fireInterval = 0.0f;
    int turboCount = 0;
    int comboCount = 0;
    std::vector<uint8_t> practiceTimeline;
    int actionIndex = 0;

private:
    /// Damage 1, or 100000 for a destroying blow; true when the breakable was destroyed.
    bool damageUfo(Breakable* breakable, int amount);
    void missileHit(engine::Node* missile, engine::Node* other);
    void runDelayThenAction(float seconds);
    void scheduleAutofire(float firstDelay);
    void startShake();
    void showRating();

    float shakeElapsed = 0.0f;
};

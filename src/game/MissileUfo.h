#pragma once

#include "engine/scene/Sprite.h"
#include "src/game/GameTables.h"
#include "src/game/LiveCount.h"

namespace engine {
class PhysicsBody;
}

/// An enemy shot: flies in a straight line at constant velocity. Once it is outside the visible
/// area by more than its own size and flying away from it, it can never be seen or touch the ship
/// again, so it removes itself.
class MissileUfo : public engine::Sprite {
public:
    /// Nullptr (the shot is not fired) while levellimits::liveEnemyShots are in flight.
    static MissileUfo* create(BreakableType shooter);
    static int liveCount() { return LiveCount<MissileUfo>::live(); }

    using engine::Sprite::init;
    virtual bool init(BreakableType shooter);

    /// From `from` towards `to` at 260 points per second.
    void shoot(const engine::Vec2& from, const engine::Vec2& to);
    /// Straight down at 600 points per second.
    void shoot_straight(const engine::Vec2& from);
    /// Along `angle` (degrees, clockwise: 90 is straight down) at 260 points per second.
    void shoot_multi(float angle, const engine::Vec2& from);

    engine::PhysicsBody* getBody() const;
    /// The level action that released the shooter; -1 when none did.
    int releasedBy = -1;

    void onEnter() override;
    void update(float dt) override;

    /// True when a shot at `position` (half-extent `margin`) moving by `velocity` has left the
    /// visible rectangle for good.
    static bool isGone(const engine::Vec2& position, const engine::Vec2& velocity, float margin,
                       const engine::Vec2& origin, const engine::Size& size);

private:
    LiveCount<MissileUfo> counted;
};

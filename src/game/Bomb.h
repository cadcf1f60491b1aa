#pragma once

#include "engine/scene/Sprite.h"

/// The blast a tank shot leaves: it swells, blinks and removes itself, damaging the breakables
/// its growing body touches meanwhile.
class Bomb : public engine::Sprite {
public:
    static Bomb* create();
    bool init() override;

    /// Shows the blast at `position` (scene points) and removes it after 0.3 s.
    void explode(const engine::Vec2& position);
};

#pragma once

#include "engine/scene/Node.h"

namespace engine {
class LabelAtlas;
}

/// The continue menu's countdown: nothing for a second, then "9" down to "0" one per second, and
/// the custom event "EventCountdown" one second after "0" (11 s after it started).
class Countdown : public engine::Node {
public:
    static constexpr int tagCountdown = 112;
    static constexpr int startValue = 10;

    static Countdown* create();
    bool init() override;

    void tick(float dt);
    void startTick();
    void stopTick();

    int remaining = startValue;
    engine::LabelAtlas* countLabel = nullptr;
};

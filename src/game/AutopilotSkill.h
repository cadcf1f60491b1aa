#pragma once

#include <array>
#include <optional>
#include <string>

/// How well the autopilot plays: the limits of a human thumb and eye it keeps to. `Perfect` has
/// none of them and flies exactly as the bot always did; the other three are players a level
/// designer tunes for. Where each number comes from is told in src/game/README.md.
enum class AutopilotSkillLevel { Novice, Casual, Expert, Perfect };

struct AutopilotSkill {
    const char* name;
    /// Steps between what the screen shows and the bot acting on it (1/60 s each). The bot carries
    /// that old picture forward by its own age before it plans.
    int reactionSteps;
    /// Standard deviation of the error on the point the bot steers to, in points; the error
    /// wanders with a memory of `noiseMemorySteps`, as a thumb drifts rather than jitters.
    float aimNoise;
    float noiseMemorySteps;
    /// Fastest the bot moves the ship sideways, in points per step.
    float maxShipStep;
    /// Threats (breakables and enemy shots, those that could reach the ship soonest first) weighed
    /// at once; 0 for all.
    int trackedThreats;
    /// Steps past the present the bot looks when it weighs a position.
    int lookAheadSteps;
    /// Chance that the bot goes for a given pickup, decided once when it first sees it.
    float pickupChance;

    // The thumb. With `touch` false the bot steers by clean held drags (the perfect bot); with it
    // true a finger goes down, drags in aimed strokes and lifts to re-grip, through the same
    // touches a player's finger gives.
    bool touch;
    /// Mean overshoot of a stroke, as a fraction of its length; the spread is the same size.
    float overshoot;
    /// Vertical wobble of the finger while it drags, standard deviation in points a step.
    float wobble;
    /// How far the finger reaches sideways from where it went down before it must lift, in points.
    float reach;
    /// Steps a lift and a new touch take, during which the ship does not move.
    int regripSteps;
    /// Shortest time between two strokes' starts, in steps: a stroke under way is replaced by a
    /// new one no sooner.
    int strokeSteps;
    /// Distance from the goal, in points, that a still finger lets be.
    float tolerance;
};

inline constexpr std::array<AutopilotSkill, 4> autopilotSkills{{
    {"novice", 27, 14.0f, 20.0f, 6.0f, 2, 24, 0.5f, true, 0.15f, 1.0f, 100.0f, 12, 12, 8.0f},
    {"casual", 18, 8.0f, 20.0f, 9.0f, 3, 33, 0.7f, true, 0.10f, 0.7f, 120.0f, 10, 9, 5.0f},
    {"expert", 14, 4.5f, 20.0f, 11.0f, 5, 42, 0.9f, true, 0.05f, 0.4f, 140.0f, 8, 6, 3.0f},
    {"perfect", 0, 0.0f, 1.0f, 14.0f, 0, 50, 1.0f, false, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f},
}};

inline const AutopilotSkill& autopilotSkill(AutopilotSkillLevel level) {
    return autopilotSkills[static_cast<std::size_t>(level)];
}

/// "novice", "casual", "expert" or "perfect"; nothing for any other text.
inline std::optional<AutopilotSkillLevel> parseAutopilotSkill(const std::string& text) {
    for (std::size_t i = 0; i < autopilotSkills.size(); ++i) {
        if (text == autopilotSkills[i].name) {
            return static_cast<AutopilotSkillLevel>(i);
        }
    }
    return std::nullopt;
}

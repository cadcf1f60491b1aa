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
    /// Steps between what the screen shows and the bot acting on it (1/60 s each).
    int reactionSteps;
    /// Standard deviation of the error on the point the bot steers to, in points; the error
    /// wanders with a memory of `noiseMemorySteps`, as a thumb drifts rather than jitters.
    float aimNoise;
    float noiseMemorySteps;
    /// Fastest the bot moves the ship sideways, in points per step.
    float maxShipStep;
    /// Threats (breakables and enemy shots, the nearest first) weighed at once; 0 for all.
    int trackedThreats;
    /// Steps ahead the bot looks when it weighs a position.
    int horizonSteps;
    /// Chance that the bot goes for a given pickup, decided once when it first sees it.
    float pickupChance;
};

inline constexpr std::array<AutopilotSkill, 4> autopilotSkills{{
    {"novice", 27, 14.0f, 20.0f, 6.0f, 2, 24, 0.5f},
    {"casual", 18, 8.0f, 20.0f, 9.0f, 3, 34, 0.7f},
    {"expert", 14, 4.5f, 20.0f, 11.0f, 5, 42, 0.9f},
    {"perfect", 0, 0.0f, 1.0f, 14.0f, 0, 50, 1.0f},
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

#pragma once

#include <string>

namespace zelnarok::fbs {
struct Timeline;
}

/// Plays a level's timeline on paper, by the game's playback rules, and prints when each action
/// happens in scheduler seconds.
///
/// Every RandomVariable is assumed to draw 0; the game's rule that a variable never takes the
/// same value twice in a row still applies, so a second draw of the same name yields 1.
class LevelDescriber {
public:
    static std::string describe(const zelnarok::fbs::Timeline& timeline, int level, const std::string& name);

    /// Upper bound on actions played, against nested loops that would run for ages.
    static constexpr long maxSteps = 1000000;
};

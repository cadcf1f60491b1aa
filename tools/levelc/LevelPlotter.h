#pragma once

#include "tools/levelc/PlotCanvas.h"

#include <string>
#include <vector>

namespace zelnarok::fbs {
struct Timeline;
}

/// Draws each level's timeline as a picture for level designers: one panel per level with the
/// releases per second stacked by breakable kind, the pickups as marks under the time axis, the
/// passes of every loop as bands above the bars, and the level end (or the boss halt followed by
/// the epilogue). Playback follows the game's rules with the same assumption as `describe`: every
/// RandomVariable draws 0, never the same value twice in a row.
class LevelPlotter {
public:
    struct Level {
        const zelnarok::fbs::Timeline* timeline = nullptr;
        std::string name;
    };

    /// What a panel shows, in numbers.
    struct Summary {
        int releases = 0;
        int pickups = 0;
        int loopPasses = 0;
        /// Most releases within one second.
        int peakPerSecond = 0;
        /// Level end, or where a boss level halts.
        double endSeconds = 0.0;
        bool truncated = false;
    };

    static constexpr int pixelsPerSecond = 6;

    /// One panel per level, in the order given. `summaries` (if given) gets one entry per level.
    static PlotCanvas plot(const std::vector<Level>& levels, std::vector<Summary>* summaries = nullptr);
    /// plot() encoded as PNG and written atomically; false with a reason in `error`.
    static bool writePng(const std::vector<Level>& levels, const std::string& path,
                         std::vector<Summary>* summaries, std::string& error);
};

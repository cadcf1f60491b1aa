#pragma once

#include <string>
#include <vector>

namespace zelnarok::fbs {
struct Timeline;
}

/// Checks one level for mistakes that the game would play without complaint.
class LevelLinter {
public:
    struct Finding {
        int action; ///< index into `actions`, or -1 for the timeline as a whole
        std::string message;
        /// Plays, but likely not as meant; lint reports it without failing.
        bool warning = false;
    };

    static std::vector<Finding> lint(const zelnarok::fbs::Timeline& timeline);
};

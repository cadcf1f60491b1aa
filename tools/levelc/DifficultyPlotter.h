#pragma once

#include "tools/levelc/LevelChecker.h"
#include "tools/levelc/PlotCanvas.h"

#include <string>
#include <vector>

/// Draws the difficulty curve that `levelc check --plot` measured: for every level, one bar per
/// skill of the share of runs completed (the part completed without buying the continue drawn
/// solid, the rest hatched lighter), and below one bar per skill of the ships lost a run on
/// average, with a tick at the worst run.
class DifficultyPlotter {
public:
    static PlotCanvas plot(const std::vector<LevelChecker::LevelSummary>& summaries);
    /// plot() encoded as PNG and written atomically; false with a reason in `error`.
    static bool writePng(const std::vector<LevelChecker::LevelSummary>& summaries, const std::string& path,
                         std::string& error);
};

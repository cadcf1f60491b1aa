#pragma once

#include "tools/levelc/LevelChecker.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

/// The difficulty curve a designer tunes the levels to, read from a small JSON file beside them
/// (levels/curve.targets), and the test of a check's runs against it. Shares are of the runs cleared
/// without a continue, in percent, one number per level in order; `level` numbers are the check's
/// own (0 is the first level).
class CurveTargets {
public:
    struct Skill {
        /// Per level; a level past the end of the list has no bound.
        std::vector<double> minClear;
        std::vector<double> maxClear;
        /// Largest fall of the cleared share from one level to the next, in points; < 0 for none.
        double maxDrop = -1.0;
        /// Ships lost a run must grow from each level to the next.
        bool risingLosses = false;
        /// Any ship lost fails: the skill stands for a player who can avoid everything fair.
        bool noLosses = false;
        /// At `spreadLevel`, every ship's cleared share within `spreadPoints` of the best ship's.
        int spreadLevel = -1;
        double spreadPoints = 0.0;
    };
    std::map<std::string, Skill> skills;

    /// False, with `error` naming the file and the fault, when the file is missing or malformed.
    static bool load(const std::string& path, CurveTargets& out, std::string& error);

    /// Names the action `action` of level `level` for a reader ("action 38 (Line Saucer)").
    using ActionName = std::function<std::string(int level, int action)>;
    /// One line per bound missed, each naming the level, the skill and the bound.
    std::vector<std::string> misses(const std::vector<LevelChecker::LevelSummary>& summaries,
                                    const ActionName& actionName) const;

    /// The 95 % Wilson interval of `hits` out of `runs`, in percent.
    static std::pair<double, double> interval(int hits, int runs);
};

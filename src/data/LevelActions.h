#pragma once

#include "schema/levels_generated.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

/// Whether a level action puts something on the field (a breakable, a pickup), as opposed to the
/// actions that steer the playback itself: waits, no-ops, variable draws, skips and loops. The game's
/// playback and levelc's lint, description and plot all count releases by this one rule.
inline bool isReleaseAction(zelnarok::fbs::ActionType type) {
    using zelnarok::fbs::ActionType;
    switch (type) {
    case ActionType::Wait:
    case ActionType::Noop:
    case ActionType::RandomVariable:
    case ActionType::SkipUnlessEqual:
    case ActionType::LoopBegin:
    case ActionType::LoopEnd:
        return false;
    default:
        return true;
    }
}

/// Stores what a RandomVariable named `name` takes from a draw of `drawn` (0 up to its `count`) and
/// returns it: a variable never takes the value it already holds twice in a row, so a repeat takes
/// the value after it. Values wrap at `count`; a count of 0 wraps nothing, so there a repeat takes
/// the value plus one. The game draws at random; levelc's lint, description and plot draw 0.
inline int storeRandomVariable(std::map<std::string, int>& variables, const std::string& name, int drawn,
                               int count) {
    auto wrap = [count](int x) { return count != 0 ? x % count : x; };
    int value = wrap(drawn);
    const auto held = variables.find(name);
    if (held != variables.end() && held->second == value) {
        value = wrap(value + 1);
    }
    variables[name] = value;
    return value;
}

/// The loops open in a level's playback, innermost last. A LoopBegin opens one of `count` passes;
/// each of its LoopEnds sends the playback back to that LoopBegin (the action after it plays next)
/// until the loop has played its passes (a count of 0 or 1 plays once), then closes it. A LoopEnd
/// with no loop open does nothing. The game's playback and levelc's walks loop by these rules.
class LevelLoops {
public:
    struct Loop {
        /// Index of the loop's LoopBegin.
        unsigned start = 0;
        unsigned count = 0;
        /// The pass being played, from 1.
        unsigned pass = 1;
    };

    /// At the LoopBegin of index `index`.
    void loopBegin(int index, unsigned count) { open.push_back({static_cast<unsigned>(index), count, 1u}); }
    /// At a LoopEnd: true, with `index` set back to the innermost loop's LoopBegin, when that loop
    /// plays another pass; false when it closes here, or when no loop is open.
    bool loopEnd(int& index) {
        if (open.empty()) {
            return false;
        }
        Loop& loop = open.back();
        if (loop.pass < loop.count) {
            ++loop.pass;
            index = static_cast<int>(loop.start);
            return true;
        }
        open.pop_back();
        return false;
    }
    std::size_t depth() const { return open.size(); }
    /// The innermost open loop; only while depth() > 0.
    const Loop& innermost() const { return open.back(); }
    void clear() { open.clear(); }

private:
    std::vector<Loop> open;
};

#pragma once

#include "schema/levels_generated.h"

#include <map>
#include <string>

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

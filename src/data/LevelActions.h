#pragma once

#include "schema/levels_generated.h"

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

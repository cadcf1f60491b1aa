#pragma once

#include "src/data/LevelActions.h"

#include <map>
#include <string>

/// What one action did to the playback when it was played.
struct LevelStep {
    enum class Kind {
        /// The action puts something on the field; the player of the timeline releases it.
        Release,
        /// A wait or a no-op: nothing happens.
        Pause,
        /// A RandomVariable stored `value`.
        Draw,
        /// A SkipUnlessEqual found its variable at `value`, not the one it wants, and jumped ahead.
        Skip,
        /// A SkipUnlessEqual found its variable at `value`, the one it wants: no jump.
        NoSkip,
        /// A LoopBegin opened a loop of `value` passes.
        LoopOpen,
        /// A LoopEnd finished pass `value` of its loop and sent the playback back for another.
        LoopAgain,
        /// A LoopEnd finished the last pass (`value`) of its loop and closed it.
        LoopDone,
        /// A LoopEnd with no loop open: nothing happens.
        LoopUnopened,
    };
    Kind kind = Kind::Pause;
    int value = 0;
    /// LoopAgain and LoopDone: the loops open before this LoopEnd, its own included.
    int depth = 0;
};

/// The state a timeline's control actions steer, and the one rule for playing them: the
/// variables the RandomVariables set and the SkipUnlessEquals read, and the open loops. The game
/// plays its levels with it (drawing at random); levelc's lint, description and plot walk them with
/// it on paper (drawing 0), so all of them skip and loop alike.
class LevelWalker {
public:
    std::map<std::string, int> variables;
    LevelLoops loops;
    /// Actions played by walk(), over all its calls.
    long steps = 0;
    /// A walk() stopped at its budget of steps.
    bool truncated = false;

    /// Plays the action at `index`. A control action acts on the variables and loops and may move
    /// `index` (a skip jumps ahead, a loop's end goes back to its LoopBegin); the caller then steps
    /// past `index` as after any action. `draw(count)` gives a RandomVariable's raw draw, which the
    /// no-repeat rule of storeRandomVariable then settles. Types outside the enum are releases.
    template <typename Draw> LevelStep play(const zelnarok::fbs::Action& action, int& index, Draw&& draw) {
        using zelnarok::fbs::ActionType;
        using Kind = LevelStep::Kind;
        auto name = [&action] { return action.variable() ? action.variable()->str() : std::string(); };
        switch (action.type()) {
        case ActionType::Wait:
        case ActionType::Noop:
            return {Kind::Pause};
        case ActionType::RandomVariable: {
            const int count = action.count();
            return {Kind::Draw, storeRandomVariable(variables, name(), draw(count), count)};
        }
        case ActionType::SkipUnlessEqual: {
            const int held = variables[name()];
            if (held != static_cast<int>(action.value())) {
                index += action.skip();
                return {Kind::Skip, held};
            }
            return {Kind::NoSkip, held};
        }
        case ActionType::LoopBegin:
            loops.loopBegin(index, action.count());
            return {Kind::LoopOpen, action.count()};
        case ActionType::LoopEnd: {
            if (loops.depth() == 0) {
                return {Kind::LoopUnopened};
            }
            const int pass = static_cast<int>(loops.innermost().pass);
            const int depth = static_cast<int>(loops.depth());
            return {loops.loopEnd(index) ? Kind::LoopAgain : Kind::LoopDone, pass, depth};
        }
        default:
            return {Kind::Release};
        }
    }

    /// Walks the timeline on paper from `from`, which plays at `startTime` seconds, until the
    /// playback reaches `stop` (or the end of the actions; as in the game, the action at `from`
    /// plays even when `stop` is not past it), adding each next action's wait as the
    /// game does and drawing 0 for every RandomVariable. Calls `visit(index, time, action, step)`
    /// for every action played. Stops after `maxSteps` actions over all walks of this walker
    /// (setting `truncated`). Returns the time of the last action played.
    template <typename Visit>
    double walk(const flatbuffers::Vector<flatbuffers::Offset<zelnarok::fbs::Action>>& actions, int from,
                double startTime, int stop, long maxSteps, Visit&& visit) {
        const int size = static_cast<int>(actions.size());
        double time = startTime;
        int index = from;
        while (index >= 0 && index < size) {
            if (++steps > maxSteps) {
                truncated = true;
                return time;
            }
            const int at = index;
            const zelnarok::fbs::Action& action = *actions.Get(static_cast<flatbuffers::uoffset_t>(index));
            const LevelStep step = play(action, index, [](int) { return 0; });
            visit(at, time, action, step);
            ++index;
            if (index >= stop || index >= size || index < 0) {
                return time;
            }
            time += actions.Get(static_cast<flatbuffers::uoffset_t>(index))->wait();
        }
        return time;
    }
};

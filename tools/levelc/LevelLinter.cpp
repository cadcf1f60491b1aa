/*
 * Collects findings about one timeline in three stages: the values of each action on its own, the
 * pairing of loops in list order, and then playback through LevelWalker for effects that depend on
 * timing. Loops and bursts are checked separately on each side of end_index. The stages append to
 * one shared list, which is sorted by action index at the end.
 */
#include "tools/levelc/LevelLinter.h"

#include "schema/levels_generated.h"
#include "src/data/LevelActions.h"
#include "src/data/LevelLimits.h"
#include "src/data/LevelWalker.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace zelnarok::fbs;

namespace {

// Compares as integers because a finished buffer may store a number that matches no enumerator.
template <typename E> bool outside(E value) {
    return static_cast<int>(value) < static_cast<int>(E::MIN) ||
           static_cast<int>(value) > static_cast<int>(E::MAX);
}

// Loops are played separately before and after end_index: playback stops at end_index and the
// epilogue starts there, so a loop must open and close on the same side.
void checkLoops(const flatbuffers::Vector<flatbuffers::Offset<Action>>& actions, int from, int to,
                std::vector<LevelLinter::Finding>& findings) {
    // Indices of the loops still open, innermost last, so a LoopEnd closes the nearest LoopBegin.
    // With begins at 2 and 5 and one end at 8, the end closes 5 and the begin at 2 is reported.
    std::vector<int> open;
    for (int i = from; i < to; ++i) {
        auto type = actions.Get(static_cast<flatbuffers::uoffset_t>(i))->type();
        if (type == ActionType::LoopBegin) {
            open.push_back(i);
        } else if (type == ActionType::LoopEnd) {
            if (open.empty()) {
                findings.push_back({i, "LoopEnd without an open LoopBegin"});
            } else {
                open.pop_back();
            }
        }
    }
    for (int i : open) {
        // With a split at 40, a loop from 38 to 42 gives two findings: this one for 38, and an
        // unopened LoopEnd for 42 from the call for the other side.
        findings.push_back({i, "LoopBegin without a matching LoopEnd before index " + std::to_string(to)});
    }
}

// Plays [from, to) as the game does (random variables draw 0) and reports each burst of releases
// without a wait that the game would spread over frames, or refuse past the live limit.
void checkBursts(const flatbuffers::Vector<flatbuffers::Offset<Action>>& actions, int from, int to,
                 std::vector<LevelLinter::Finding>& findings) {
    // Bounds the work on deeply nested loops; bursts beyond this many actions are not examined.
    constexpr long maxActions = 2000000;
    std::set<int> reported;
    int burstStart = -1;
    long burst = 0;
    auto close = [&] {
        // The size test comes before the insert, so a small burst does not use up its start index.
        // A later, larger burst from the same action can still be reported, while loop passes that
        // repeat a reported one add nothing.
        if (burst > levellimits::releasesPerFrame && reported.insert(burstStart).second) {
            std::string message = std::to_string(burst) + " releases without a wait from here: the game releases " +
                                  std::to_string(levellimits::releasesPerFrame) + " a frame, the rest at the next frames";
            if (burst > levellimits::liveBreakables) {
                message += ", and refuses any past " + std::to_string(levellimits::liveBreakables) + " alive";
            }
            findings.push_back({burstStart, message});
        }
        // Small bursts must be reset too, or their releases would be added to the next burst.
        burst = 0;
        burstStart = -1;
    };
    LevelWalker walker;
    walker.walk(actions, from, 0.0, to, maxActions,
                [&](int index, double, const Action& a, const LevelStep& step) {
                    // A wait comes before its action, so the burst is closed before this action is
                    // counted. Four releases with waits 1, 0, 0 and 0.5 form a burst of three and
                    // then a new one.
                    if (a.wait() != 0.0f && index != from) {
                        close();
                    }
                    if (step.kind == LevelStep::Kind::Release) {
                        if (burst == 0) {
                            burstStart = index;
                        }
                        ++burst;
                    }
                });
    // The last burst has no later wait to close it.
    close();
}

// On a normal level the playback's last action ends the level: the ship goes into its turbo lap
// at once, so what is released with it never gets to threaten the ship.
void checkLastRelease(const flatbuffers::Vector<flatbuffers::Offset<Action>>& actions, int end,
                      std::vector<LevelLinter::Finding>& findings) {
    constexpr long maxActions = 2000000;
    std::vector<std::pair<int, double>> releases;
    LevelWalker walker;
    // Reads action 0 without a check, so the caller must rule out an empty list. Starting at its
    // wait puts the releases on the level's clock.
    const double last = walker.walk(actions, 0, actions.Get(0)->wait(), end, maxActions,
                                    [&](int index, double time, const Action&, const LevelStep& step) {
                                        if (step.kind == LevelStep::Kind::Release) {
                                            releases.emplace_back(index, time);
                                        }
                                    });
    // After a cut, `last` is the time of the cut and says nothing about the level's end.
    if (walker.truncated) {
        return;
    }
    std::set<int> reported;
    // Releases are stored in playback order, so those sharing the final time sit at the back.
    // Times 10, 12, 12 with a last action at 12 give two; a pause ending at 13 gives none. The
    // exact comparison works because both times come from the same walk.
    for (auto it = releases.rbegin(); it != releases.rend() && it->second == last; ++it) {
        // A loop can release from the same action several times at one moment; it is reported
        // once.
        if (reported.insert(it->first).second) {
            findings.push_back({it->first,
                                "released as the level's last action: the level ends at once and the ship's "
                                "turbo lap begins before it can reach the ship",
                                true});
        }
    }
}

} // namespace

std::vector<LevelLinter::Finding> LevelLinter::lint(const Timeline& timeline) {
    std::vector<Finding> findings;
    auto* actions = timeline.actions();
    int size = actions ? static_cast<int>(actions->size()) : 0;
    int end = timeline.end_index();
    if (size == 0) {
        findings.push_back({-1, "no actions: the level cannot be played"});
    }
    // An end equal to the size is valid: the whole list is played.
    if (end < 0 || end > size) {
        findings.push_back({-1, "end_index " + std::to_string(end) + " is outside the actions (0.." +
                                    std::to_string(size) + ")"});
    } else if (end == 0 && size > 0) {
        findings.push_back({-1, "end_index is 0 (or absent): the level ends right after its first action"});
    }
    // Returns after the end_index check, so an empty level gets that finding as well, but before
    // anything reads an action.
    if (size == 0) {
        return findings;
    }
    for (int i = 0; i < size; ++i) {
        const Action* a = actions->Get(static_cast<flatbuffers::uoffset_t>(i));
        if (outside(a->type())) {
            findings.push_back(
                {i, "type " + std::to_string(static_cast<int>(a->type())) + " is not an ActionType"});
        }
        if (outside(a->breakable())) {
            findings.push_back({i, "breakable " + std::to_string(static_cast<int>(a->breakable())) +
                                       " is not a BreakableType"});
        }
        if (outside(a->bonus())) {
            findings.push_back(
                {i, "bonus " + std::to_string(static_cast<int>(a->bonus())) + " is not a BonusType"});
        }
        if (outside(a->color())) {
            findings.push_back(
                {i, "color " + std::to_string(static_cast<int>(a->color())) + " is not a ColorType"});
        }
        bool needsVariable =
            a->type() == ActionType::RandomVariable || a->type() == ActionType::SkipUnlessEqual;
        if (needsVariable && (!a->variable() || a->variable()->size() == 0)) {
            findings.push_back({i, std::string(EnumNameActionType(a->type())) + " without a variable"});
        }
        // An interval of 0 passes without a finding; the test covers positive intervals below the
        // limit.
        if (isReleaseAction(a->type()) && a->fire_interval() > 0.0f &&
            a->fire_interval() < levellimits::shortestFireInterval) {
            char interval[32];
            // %g keeps the number short: 0.01 prints as such, where std::to_string would give
            // 0.010000.
            std::snprintf(interval, sizeof interval, "%g", static_cast<double>(a->fire_interval()));
            findings.push_back({i, std::string("fire_interval ") + interval +
                                       " s is shorter than a step (1/60 s): the game cannot keep up and drops "
                                       "most of those shots"});
        }
        if (a->type() == ActionType::RandomVariable && a->count() == 0) {
            findings.push_back({i, "RandomVariable with count 0"});
        }
        // The target is counted from the action itself. Among 10 actions, a skip of 2 at index 7
        // reaches 9 and passes; a skip of 3 reaches 10 and is reported.
        if (a->type() == ActionType::SkipUnlessEqual && i + static_cast<int>(a->skip()) > size - 1) {
            findings.push_back({i, "skip " + std::to_string(a->skip()) +
                                       " runs past the last action (index " + std::to_string(size - 1) +
                                       ")"});
        }
    }
    // An end_index out of range is already reported; using the size instead still checks all
    // actions as one stretch and leaves the second range empty.
    int split = (end >= 0 && end <= size) ? end : size;
    checkLoops(*actions, 0, split, findings);
    checkLoops(*actions, split, size, findings);
    checkBursts(*actions, 0, split, findings);
    checkBursts(*actions, split, size, findings);
    // A boss level halts here instead of ending, so the check does not apply. The bounds on `end`
    // ensure a first action and a valid stop.
    if (!timeline.boss_level() && end > 0 && end <= size) {
        checkLastRelease(*actions, end, findings);
    }
    // Findings for the whole timeline have index -1 and come first. The stable sort keeps findings
    // on one action in the order of the checks.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.action < b.action; });
    return findings;
}

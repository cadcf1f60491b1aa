/*
 * Writes a text report of one timeline by playing it through LevelWalker. The first play runs from
 * action 0 to end_index; a boss level with actions left from there gets a second play on a clock
 * that restarts at 0. Both share one Playback, whose callback turns steps into rows and adds
 * releases and pickups to its tallies, so the totals printed last cover both plays.
 */
#include "tools/levelc/LevelDescriber.h"

#include "schema/levels_generated.h"
#include "src/data/LevelWalker.h"

#include <cstdio>
#include <map>
#include <sstream>

using namespace zelnarok::fbs;

namespace {

// The buffer can hold a number that has no enumerator. Outside MIN..MAX it is shown as that
// number, such as "?(99)", without asking the generated name function.
template <typename E, typename F> std::string enumName(E value, F nameOf) {
    int v = static_cast<int>(value);
    if (v < static_cast<int>(E::MIN) || v > static_cast<int>(E::MAX)) {
        return "?(" + std::to_string(v) + ")";
    }
    return nameOf(value);
}

// `actions` must be set before waitOf or play, since both dereference it. The walker and the
// tallies carry over from one play to the next.
struct Playback {
    const flatbuffers::Vector<flatbuffers::Offset<Action>>* actions = nullptr;
    int size = 0;
    LevelWalker walker;
    std::map<std::string, int> kinds, pickups;
    int released = 0;

    float waitOf(int i) const { return actions->Get(static_cast<flatbuffers::uoffset_t>(i))->wait(); }

    // Plays from `index` at time `t` until the index reaches `stop`; returns the time of the
    // last action played.
    double play(int index, double t, int stop, std::ostringstream& out) {
        return walker.walk(*actions, index, t, stop, LevelDescriber::maxSteps,
                           [&](int at, double time, const Action& a, const LevelStep& step) {
                               describe(at, time, a, step, out);
                           });
    }

    void describe(int at, double t, const Action& a, const LevelStep& step, std::ostringstream& out) {
        using Kind = LevelStep::Kind;
        char line[256];
        // A string absent from the buffer comes back as null, so the name falls back to empty
        // text.
        const std::string name = a.variable() ? a.variable()->str() : "";
        std::string note;
        switch (step.kind) {
        case Kind::Draw:
            // The draw is assumed to be 0; then the game's rule against repeating a value.
            note = name + " = " + std::to_string(step.value);
            break;
        case Kind::Skip:
            // With variable x at 0, a wanted value of 1 and a skip of 3, this reads "x is 0, not
            // 1: skips 3".
            note = name + " is " + std::to_string(step.value) + ", not " + std::to_string(a.value()) + ": skips " +
                   std::to_string(a.skip());
            break;
        case Kind::NoSkip:
            note = name + " is " + std::to_string(step.value) + ": no skip";
            break;
        case Kind::LoopOpen:
            note = std::to_string(step.value) + " passes";
            break;
        case Kind::LoopUnopened:
            note = "no open loop";
            break;
        case Kind::LoopAgain:
            // The step carries the number of the pass just finished, so a value of 1 announces
            // "pass 2".
            note = "pass " + std::to_string(step.value + 1);
            break;
        case Kind::LoopDone:
            note = "loop done";
            break;
        case Kind::Release:
        // A pause leaves the note empty and so prints no row; its wait still shows in the times of
        // later rows.
        case Kind::Pause:
            break;
        }
        if (step.kind == Kind::Release) {
            ++released;
            std::string kind = enumName(a.breakable(), EnumNameBreakableType);
            std::string bonus = enumName(a.bonus(), EnumNameBonusType);
            ++kinds[kind];
            // None is left out of the tally, which lets an empty map mean "pickups: none".
            if (a.bonus() != BonusType::None) {
                ++pickups[bonus];
            }
            if (a.start_delay() != 0) {
                char blink[48];
                std::snprintf(blink, sizeof blink, "blinks %.2f s first", a.start_delay());
                note = blink;
            }
            // The widths line up with the heading printed by the other describe. They are
            // minimums, so a longer name shifts the rest of its row instead of being cut.
            std::snprintf(line, sizeof line, "  %9.2f %6d  %-16s %-13s %6d  %-10s %-11s ", t, at,
                          enumName(a.type(), EnumNameActionType).c_str(), kind.c_str(), a.health(), bonus.c_str(),
                          enumName(a.color(), EnumNameColorType).c_str());
            std::string row = line + note;
            row.erase(row.find_last_not_of(' ') + 1);
            out << row << "\n";
        } else if (!note.empty()) {
            std::snprintf(line, sizeof line, "  %9.2f %6d  %-16s ", t, at, enumName(a.type(), EnumNameActionType).c_str());
            out << line << note << "\n";
        }
    }
};

} // namespace

std::string LevelDescriber::describe(const Timeline& timeline, int level, const std::string& name) {
    std::ostringstream out;
    Playback p;
    p.actions = timeline.actions();
    p.size = p.actions ? static_cast<int>(p.actions->size()) : 0;
    int end = timeline.end_index();
    out << "level " << level << ": " << name << "\n";
    out << "  actions " << p.size << ", end_index " << end << ", boss_level "
        << (timeline.boss_level() ? "true" : "false") << "\n";
    out << "  assumes every RandomVariable draws 0 (never the same value twice in a row)\n";
    // Returning here keeps waitOf(0) and the walk away from a null or empty vector.
    if (p.size == 0) {
        out << "  no actions: nothing is played\n";
        return out.str();
    }
    out << "       time  index  action           breakable     health  bonus      color       note\n";
    // The start time passed to play is the moment of the first action itself, so a first wait of
    // 2.5 puts action 0 at 2.50 s.
    double endTime = p.play(0, p.waitOf(0), end, out);
    char line[256];
    // Tested first because a play cut short gives the time of the cut, not a level end or a boss
    // halt.
    if (p.walker.truncated) {
        std::snprintf(line, sizeof line, "  stopped after %ld actions played\n", maxSteps);
        out << line;
    } else if (timeline.boss_level()) {
        std::snprintf(line, sizeof line,
                      "  playback halts at %.2f s; the level goes on when the boss is destroyed\n", endTime);
        out << line;
        // An end equal to the size leaves nothing to play after the halt, and a negative one is no
        // index to start from.
        if (end >= 0 && end < p.size) {
            out << "  epilogue, in seconds after it starts (11 s after the boss falls):\n";
            double epilogue = p.play(end, 0.0, p.size, out);
            std::snprintf(line, sizeof line, "  epilogue length %.2f s\n", epilogue);
            out << line;
        }
    } else {
        std::snprintf(line, sizeof line, "  level end at %.2f s; the run ends 8 s later, at %.2f s\n",
                      endTime, endTime + 8.0);
        out << line;
    }
    out << "  released " << p.released << ":";
    for (const auto& [kind, n] : p.kinds) {
        out << " " << kind << " x" << n;
    }
    out << "\n  pickups:";
    if (p.pickups.empty()) {
        out << " none";
    }
    for (const auto& [bonus, n] : p.pickups) {
        out << " " << bonus << " x" << n;
    }
    out << "\n";
    return out.str();
}

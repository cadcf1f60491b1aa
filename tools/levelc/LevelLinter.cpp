#include "tools/levelc/LevelLinter.h"

#include "schema/levels_generated.h"

#include <algorithm>
#include <string>

using namespace zelnarok::fbs;

namespace {

template <typename E> bool outside(E value) {
    return static_cast<int>(value) < static_cast<int>(E::MIN) ||
           static_cast<int>(value) > static_cast<int>(E::MAX);
}

// Loops are played separately before and after end_index: playback stops at end_index and the
// epilogue starts there, so a loop must open and close on the same side.
void checkLoops(const flatbuffers::Vector<flatbuffers::Offset<Action>>& actions, int from, int to,
                std::vector<LevelLinter::Finding>& findings) {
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
        findings.push_back({i, "LoopBegin without a matching LoopEnd before index " + std::to_string(to)});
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
    if (end < 0 || end > size) {
        findings.push_back({-1, "end_index " + std::to_string(end) + " is outside the actions (0.." +
                                    std::to_string(size) + ")"});
    } else if (end == 0 && size > 0) {
        findings.push_back({-1, "end_index is 0 (or absent): the level ends right after its first action"});
    }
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
        if (a->type() == ActionType::RandomVariable && a->count() == 0) {
            findings.push_back({i, "RandomVariable with count 0"});
        }
        if (a->type() == ActionType::SkipUnlessEqual && i + static_cast<int>(a->skip()) > size - 1) {
            findings.push_back({i, "skip " + std::to_string(a->skip()) +
                                       " runs past the last action (index " + std::to_string(size - 1) +
                                       ")"});
        }
    }
    int split = (end >= 0 && end <= size) ? end : size;
    checkLoops(*actions, 0, split, findings);
    checkLoops(*actions, split, size, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.action < b.action; });
    return findings;
}

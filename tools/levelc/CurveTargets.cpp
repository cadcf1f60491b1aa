/*
 * Reads difficulty bounds per skill from a JSON file and reports as lines of text where measured
 * runs miss them. load() collects the bounds in a local object and hands them over only once the
 * whole file has been accepted; misses() then orders the summaries by skill and level and holds
 * them against those bounds. misses() changes nothing in the object, so one loaded set of targets
 * can serve repeated calls. Shares are in percent and differences in percentage points, the units
 * of the file, and percent() and interval() turn run counts into them.
 */
#include "tools/levelc/CurveTargets.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Indexed by ship number, so the order carries meaning. LevelChecker::format() holds the same
// list, and the two must agree for a ship to read the same in both outputs.
const char* const shipNames[] = {"MachineGun", "ThreeWay", "Tank", "Boomerang"};

// A number outside the table still gives a readable name: 2 gives "Tank", 4 gives "ship 4".
std::string shipName(int ship) {
    return ship >= 0 && ship < 4 ? shipNames[ship] : "ship " + std::to_string(ship);
}

// No runs count as 0 % instead of dividing by zero. Starting from 100.0 keeps the arithmetic in
// floating point, so 1 of 3 gives 33.3 and not 0.
double percent(int hits, int runs) {
    return runs > 0 ? 100.0 * hits / runs : 0.0;
}

// `format` must hold exactly one conversion, for a double. Text beyond 63 characters is cut off.
std::string figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Appends as it goes, so after a failure `out` may hold the leading entries; load() then drops the
// whole skill. A missing list is no error and leaves `out` as it was.
bool readShares(const rapidjson::Value& skill, const char* name, std::vector<double>& out, std::string& error) {
    auto found = skill.FindMember(name);
    if (found == skill.MemberEnd()) {
        return true;
    }
    if (!found->value.IsArray()) {
        error = std::string(name) + " is not a list of percentages";
        return false;
    }
    for (const auto& v : found->value.GetArray()) {
        // IsNumber() has to come first, because GetDouble() may only be called on a number. Both 0
        // and 100 are accepted.
        if (!v.IsNumber() || v.GetDouble() < 0.0 || v.GetDouble() > 100.0) {
            error = std::string(name) + " holds something that is not a percentage from 0 to 100";
            return false;
        }
        out.push_back(v.GetDouble());
    }
    return true;
}

} // namespace

// Works in fractions and scales to percent at the end. For 5 hits in 10 runs the centre is 0.5 and
// the half width 0.263, giving about 23.7 to 76.3. For 0 hits in 5 runs it gives 0 to about 43.4,
// so a few runs without a hit still leave a wide range.
std::pair<double, double> CurveTargets::interval(int hits, int runs) {
    if (runs <= 0) {
        return {0.0, 100.0};
    }
    constexpr double z = 1.959964;
    const double n = runs;
    const double p = hits / n;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
    // Rounding can carry an end slightly past 0 or 1 when none or all of the runs were hits, hence
    // the limits.
    return {100.0 * std::max(0.0, centre - half), 100.0 * std::min(1.0, centre + half)};
}

bool CurveTargets::load(const std::string& path, CurveTargets& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the curve's targets at " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    // These flags accept comments and trailing commas, which strict JSON refuses.
    doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        error = path + ": not a JSON object of skills" +
                (doc.HasParseError() ? std::string(" (") + rapidjson::GetParseError_En(doc.GetParseError()) + ")"
                                     : std::string());
        return false;
    }
    // Filled on the side, so that an error return below leaves the caller's `out` untouched.
    CurveTargets targets;
    for (const auto& member : doc.GetObject()) {
        const std::string name = member.name.GetString();
        if (name != "novice" && name != "casual" && name != "expert" && name != "perfect") {
            error = path + ": " + name + " is not a skill (novice, casual, expert, perfect)";
            return false;
        }
        const rapidjson::Value& v = member.value;
        if (!v.IsObject()) {
            error = path + ": " + name + " is not an object of bounds";
            return false;
        }
        Skill skill;
        std::string fault;
        for (const auto& bound : v.GetObject()) {
            const std::string key = bound.name.GetString();
            // Some branches set `fault` even for a good value; it is read only when `ok` ends up
            // false.
            bool ok = true;
            if (key == "min_clear" || key == "max_clear") {
                ok = readShares(v, key.c_str(), key == "min_clear" ? skill.minClear : skill.maxClear, fault);
            } else if (key == "max_drop") {
                // Negative numbers are refused because misses() takes a maxDrop below 0 as no
                // bound. 0 is a real bound, under which any fall is a miss.
                ok = bound.value.IsNumber() && bound.value.GetDouble() >= 0.0;
                skill.maxDrop = ok ? bound.value.GetDouble() : -1.0;
                fault = "max_drop is not a number of points";
            } else if (key == "rising_losses" || key == "no_losses") {
                ok = bound.value.IsBool();
                (key == "rising_losses" ? skill.risingLosses : skill.noLosses) = ok && bound.value.GetBool();
                fault = key + " is not true or false";
            } else if (key == "ship_spread") {
                const rapidjson::Value& s = bound.value;
                // The order of the tests matters: HasMember() needs an object and GetInt() an int.
                // Levels below 0 are refused because a spreadLevel of -1 stands for no comparison
                // of ships.
                ok = s.IsObject() && s.HasMember("level") && s["level"].IsInt() && s["level"].GetInt() >= 0 &&
                     s.HasMember("max_points") && s["max_points"].IsNumber();
                if (ok) {
                    skill.spreadLevel = s["level"].GetInt();
                    skill.spreadPoints = s["max_points"].GetDouble();
                }
                fault = "ship_spread needs a level and max_points";
            } else {
                ok = false;
                fault = key + " is not a bound (min_clear, max_clear, max_drop, rising_losses, no_losses, "
                              "ship_spread)";
            }
            if (!ok) {
                error = path + ": " + name + ": " + fault;
                return false;
            }
        }
        targets.skills[name] = skill;
    }
    out = std::move(targets);
    return true;
}

std::vector<std::string> CurveTargets::misses(const std::vector<LevelChecker::LevelSummary>& summaries,
                                              const ActionName& actionName) const {
    std::vector<std::string> out;
    // The summaries of one skill, by level.
    std::map<std::string, std::map<int, const LevelChecker::LevelSummary*>> bySkill;
    // The ordered maps make the output run by skill name and then by rising level, which the
    // comparison with `before` relies on. The pointers refer into `summaries`. If a skill and
    // level occur twice, the later summary replaces the earlier.
    for (const auto& s : summaries) {
        bySkill[s.skill][s.level] = &s;
    }
    for (const auto& [name, levels] : bySkill) {
        const auto found = skills.find(name);
        if (found == skills.end()) {
            continue;
        }
        const Skill& target = found->second;
        // The last level of this skill that had runs. Declared inside the loop, so one skill is
        // never compared with another.
        const LevelChecker::LevelSummary* before = nullptr;
        for (const auto& [level, s] : levels) {
            if (s->runs == 0) {
                continue;
            }
            const std::string head = "level " + std::to_string(level) + ": " + name + " ";
            const double share = percent(s->cleanCompletions, s->runs);
            // The interval is only printed; the bounds test the measured share itself. 7 clean
            // runs of 10 are 70 % and miss a min_clear of 75, although the interval reads 40-89 %.
            const auto [low, high] = interval(s->cleanCompletions, s->runs);
            const std::string measured = "cleared " + figure("%.0f", share) + " % of " + std::to_string(s->runs) +
                                         " runs without a continue (95 % interval " + figure("%.0f", low) + "-" +
                                         figure("%.0f", high) + " %)";
            // With two entries in a list, level 2 lies past its end and has no bound. A share
            // equal to its bound passes.
            const auto index = static_cast<std::size_t>(level);
            if (index < target.minClear.size() && share < target.minClear[index]) {
                out.push_back(head + measured + ", below min_clear " + figure("%g", target.minClear[index]) + " %");
            }
            if (index < target.maxClear.size() && share > target.maxClear[index]) {
                out.push_back(head + measured + ", above max_clear " + figure("%g", target.maxClear[index]) + " %");
            }
            // Only direct neighbours are compared. With runs at levels 0 and 2 but none at 1,
            // `before` is still level 0 and level 2 skips both checks.
            if (before && before->level == level - 1 && before->runs > 0) {
                // 90 % followed by 60 % is a drop of 30 and misses a max_drop of 25. A rise gives
                // a negative drop, which cannot exceed a bound of 0 or more.
                const double drop = percent(before->cleanCompletions, before->runs) - share;
                if (target.maxDrop >= 0.0 && drop > target.maxDrop) {
                    out.push_back(head + "cleared " + figure("%.0f", drop) + " points fewer than level " +
                                  std::to_string(before->level) + ", more than max_drop " +
                                  figure("%g", target.maxDrop));
                }
                const double lost = static_cast<double>(s->totalDeaths) / s->runs;
                const double lostBefore = static_cast<double>(before->totalDeaths) / before->runs;
                // Equal averages miss too, so neighbouring levels that both cost no ships are
                // reported.
                if (target.risingLosses && lost <= lostBefore) {
                    out.push_back(head + "lost " + figure("%.2f", lost) + " ships a run, no more than level " +
                                  std::to_string(before->level) + "'s " + figure("%.2f", lostBefore) +
                                  " (rising_losses)");
                }
            }
            if (target.noLosses) {
                for (const auto& loss : s->losses) {
                    std::string line = head + "lost a ship (seed " + std::to_string(loss.seed) + ", at " +
                                       figure("%.1f", loss.time) + " s): ";
                    // Without a named release the line falls back on the action playing at the
                    // time, and says so, since that action need not be what hit the ship.
                    if (loss.release >= 0) {
                        line += "released by " + actionName(level, loss.release) + ", an unavoidable pattern (no_losses)";
                    } else {
                        line += "the report names no release; " + actionName(level, loss.action) +
                                " was playing (no_losses)";
                    }
                    out.push_back(line);
                }
            }
            if (target.spreadLevel == level && !s->ships.empty()) {
                int best = s->ships.begin()->first;
                for (const auto& [ship, tally] : s->ships) {
                    // Strictly greater, so among equal ships the one with the lowest number stays
                    // the best.
                    if (percent(tally.clean, tally.runs) > percent(s->ships.at(best).clean, s->ships.at(best).runs)) {
                        best = ship;
                    }
                }
                const double top = percent(s->ships.at(best).clean, s->ships.at(best).runs);
                for (const auto& [ship, tally] : s->ships) {
                    const double own = percent(tally.clean, tally.runs);
                    // With 90 % for the best ship and 50 % for another, the gap of 40 misses a
                    // max_points of 30. Each ship too far behind gets a line of its own.
                    if (top - own > target.spreadPoints) {
                        out.push_back(head + "cleared " + figure("%.0f", own) + " % with " + shipName(ship) +
                                      " against " + figure("%.0f", top) + " % with " + shipName(best) +
                                      ", more than ship_spread's " + figure("%g", target.spreadPoints) +
                                      " points apart");
                    }
                }
            }
            before = s;
        }
    }
    return out;
}

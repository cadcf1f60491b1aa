/*
 * Turns runs of the game into figures per level. runProgram() starts a process and captures what
 * it prints, parseReport() reduces a JSON report to a Run, add() folds that Run into a
 * LevelSummary, and format() prints the summary, asking hardestStretch() where the losses cluster.
 * The functions share no state: the caller carries the Run and the summary from one to the next,
 * and sets the summary's level and skill, which add() leaves alone. countLevels() stands apart and
 * reads the number of levels from a binary level file.
 */
#include "tools/levelc/LevelChecker.h"

#include "schema/levels_generated.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn() so that the child gets this process's environment.
extern char** environ;

namespace {
constexpr int shipsPerGame = 3;
}

// `out` is written only after the required fields have been checked, so a false return leaves it
// unchanged.
bool LevelChecker::parseReport(const std::string& json, Run& out, std::string& error) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        error = "the game's report is not JSON";
        return false;
    }
    auto found = doc.FindMember("game");
    if (found == doc.MemberEnd() || !found->value.IsObject()) {
        error = "the game's report has no game (the level never started)";
        return false;
    }
    const rapidjson::Value& game = found->value;
    // Accepts whole numbers only: a field written as 3.0 is a double to RapidJSON and counts as
    // lacking.
    auto intField = [&game](const char* name, int64_t& value) {
        auto member = game.FindMember(name);
        if (member == game.MemberEnd() || !member->value.IsInt64()) {
            return false;
        }
        value = member->value.GetInt64();
        return true;
    };
    int64_t lives = 0;
    int64_t distance = 0;
    int64_t score = 0;
    auto continued = game.FindMember("continued");
    if (!intField("lives", lives) || !intField("distance", distance) || !intField("final_score", score) ||
        continued == game.MemberEnd() || !continued->value.IsBool()) {
        error = "the game's report lacks lives, distance, final_score or continued";
        return false;
    }
    // A level whose end cannot be reached (a boss level without its boss) reads 100 while it
    // idles; only a run that got to its results is done.
    bool reachedResults = false;
    auto scenes = doc.FindMember("scenes");
    if (scenes != doc.MemberEnd() && scenes->value.IsArray()) {
        for (const auto& scene : scenes->value.GetArray()) {
            // Keeps an earlier match, so the results scene counts wherever it stands in the list.
            reachedResults =
                reachedResults || (scene.IsObject() && scene.HasMember("name") && scene["name"].IsString() &&
                                   std::strcmp(scene["name"].GetString(), "GameOverScene") == 0);
        }
    }
    // A game lost at the boss reads 100 as well; a report that says whether the level was won decides.
    auto won = game.FindMember("won");
    // A report without a boolean `won` is judged by the results scene and the distance alone;
    // `won` can only turn a completed run into a lost one.
    out.completed = reachedResults && distance >= 100 && (won == game.MemberEnd() || !won->value.IsBool() || won->value.GetBool());
    out.finalScore = score;
    // Limited to 0 to 3 before narrowing to int, so an odd lives value can make the count below
    // neither negative nor huge.
    const int livesLeft = static_cast<int>(std::clamp<int64_t>(lives, 0, shipsPerGame));
    out.continued = continued->value.GetBool();
    // The estimate for reports without a list of losses. One life left without a continue gives 3
    // - 1 = 2. A continued, completed run with two lives left gives 1 + 1 = 2. A lost game with no
    // lives left and no continue gives 3 + 1 = 4, as the ship flying at the end is counted too.
    out.deaths = shipsPerGame - livesLeft + (out.continued ? 1 : 0) + (!out.completed && livesLeft == 0 ? 1 : 0);
    // A Run used again must not keep the losses of its previous report.
    out.losses.clear();
    auto losses = game.FindMember("losses");
    if (losses != game.MemberEnd() && losses->value.IsArray()) {
        for (const auto& loss : losses->value.GetArray()) {
            if (loss.IsObject() && loss.HasMember("time") && loss["time"].IsNumber() && loss.HasMember("action") &&
                loss["action"].IsInt()) {
                // `release` keeps its default of -1 unless the report names one, and `seed` stays
                // 0 here for the caller to fill in.
                Run::Loss entry{loss["time"].GetDouble(), loss["action"].GetInt()};
                if (loss.HasMember("release") && loss["release"].IsInt()) {
                    entry.release = loss["release"].GetInt();
                }
                out.losses.push_back(entry);
            }
        }
        // A report that lists its losses counts them exactly.
        out.deaths = static_cast<int>(out.losses.size());
    }
    return true;
}

// Counts a clean run both under its ship and in the total, by the same condition, so the tallies
// of the ships add up to the totals. Losses are appended run by run and so are not in order of
// time across the summary.
void LevelChecker::add(LevelSummary& summary, const Run& run, int ship) {
    summary.ships[ship].runs += 1;
    summary.ships[ship].clean += run.completed && !run.continued ? 1 : 0;
    // The first run sets both ends of the ranges; starting from the default 0 would pin the
    // minimum there. This is why `runs` must not be raised before this test.
    if (summary.runs == 0) {
        summary.minScore = summary.maxScore = run.finalScore;
        summary.minDeaths = summary.maxDeaths = run.deaths;
    } else {
        summary.minScore = std::min(summary.minScore, run.finalScore);
        summary.maxScore = std::max(summary.maxScore, run.finalScore);
        summary.minDeaths = std::min(summary.minDeaths, run.deaths);
        summary.maxDeaths = std::max(summary.maxDeaths, run.deaths);
    }
    summary.runs += 1;
    summary.completions += run.completed ? 1 : 0;
    summary.totalDeaths += run.deaths;
    summary.continues += run.continued ? 1 : 0;
    summary.cleanCompletions += run.completed && !run.continued ? 1 : 0;
    summary.losses.insert(summary.losses.end(), run.losses.begin(), run.losses.end());
}

// Slides a window over the losses sorted by time. With losses at 5, 12, 14 and 21 s and a length
// of 10 s, the window from 5 s holds three. The one from 12 s holds three as well, and the earlier
// one is kept. A loss exactly `seconds` after the start falls outside.
LevelChecker::Stretch LevelChecker::hardestStretch(const LevelSummary& summary, double seconds) {
    std::vector<Run::Loss> losses = summary.losses;
    std::stable_sort(losses.begin(), losses.end(),
                     [](const Run::Loss& a, const Run::Loss& b) { return a.time < b.time; });
    Stretch best;
    // The best stretch can always be made to start at a loss.
    std::size_t end = 0;
    for (std::size_t begin = 0; begin < losses.size(); ++begin) {
        // `end` carries over from the previous start, since sorted times never move it back. If
        // `seconds` is 0 or less it can lag behind `begin`, and the unsigned subtraction below
        // would wrap around.
        end = std::max(end, begin);
        while (end < losses.size() && losses[end].time < losses[begin].time + seconds) {
            ++end;
        }
        const int count = static_cast<int>(end - begin);
        if (count > best.losses) {
            best.losses = count;
            best.from = losses[begin].time;
            best.action = losses[begin].action;
            std::map<int, int> byRelease;
            for (std::size_t k = begin; k < end; ++k) {
                // Takes the lowest action index in the window, which need not belong to its first
                // loss.
                best.action = std::min(best.action, losses[k].action);
                if (losses[k].release >= 0) {
                    byRelease[losses[k].release] += 1;
                }
            }
            // Clears what an earlier, smaller window left behind, as this one may name no release
            // at all.
            best.release = -1;
            best.releaseLosses = 0;
            for (const auto& [release, count] : byRelease) {
                // The map runs by rising release index, so the strict comparison keeps the lowest
                // among equals: releases 7, 3, 7, 3 give 3 with two losses. `count` here is that
                // of one release and hides the window's count.
                if (count > best.releaseLosses) {
                    best.release = release;
                    best.releaseLosses = count;
                }
            }
        }
    }
    return best;
}

std::string LevelChecker::format(const LevelSummary& s) {
    std::string line = "level " + std::to_string(s.level) + ": completed " + std::to_string(s.completions) +
                       "/" + std::to_string(s.runs);
    if (s.runs > 0) {
        line += ", score " + std::to_string(s.minScore) + " to " + std::to_string(s.maxScore) + ", deaths " +
                std::to_string(s.minDeaths) + " to " + std::to_string(s.maxDeaths) + " (" +
                std::to_string(s.totalDeaths) + " in all)";
    }
    // The average divides by `runs`, so a summary without runs must skip this block.
    if (s.runs > 0) {
        char figures[256];
        // snprintf cuts the text to fit `figures`, so a very long skill name would cost the end of
        // this part of the line.
        std::snprintf(figures, sizeof figures, ", %s: %.2f ships lost a run, %d/%d without a continue, %d continue%s bought",
                      s.skill.c_str(), static_cast<double>(s.totalDeaths) / s.runs, s.cleanCompletions, s.runs,
                      s.continues, s.continues == 1 ? "" : "s");
        line += figures;
        // Uses the default length, which the fixed words "hardest 10 s" below must match.
        const Stretch hardest = hardestStretch(s);
        if (hardest.losses > 0) {
            std::snprintf(figures, sizeof figures, ", hardest 10 s from %.1f s (action %d): %d ship%s lost",
                          hardest.from, hardest.action, hardest.losses, hardest.losses == 1 ? "" : "s");
            line += figures;
            if (hardest.release >= 0) {
                std::snprintf(figures, sizeof figures, ", %d to the release at action %d", hardest.releaseLosses,
                              hardest.release);
                line += figures;
            }
        }
    }
    if (s.ships.size() > 1) {
        static const char* const names[] = {"MachineGun", "ThreeWay", "Tank", "Boomerang"};
        line += ", without a continue by ship:";
        for (const auto& [ship, tally] : s.ships) {
            // The temporary string behind c_str() lives until the end of the whole statement, long
            // enough to be appended. A ship outside the table shows as its bare number.
            line += std::string(" ") + (ship >= 0 && ship < 4 ? names[ship] : std::to_string(ship).c_str()) + " " +
                    std::to_string(tally.clean) + "/" + std::to_string(tally.runs);
        }
    }
    // Stands outside the checks on `runs`, so a level with five failures and no counted run still
    // reads "completed 0/0, 5 run(s) failed".
    if (!s.failures.empty()) {
        line += ", " + std::to_string(s.failures.size()) + " run(s) failed";
    }
    return line;
}

bool LevelChecker::runProgram(const std::vector<std::string>& argv, std::string& output, std::string& error) {
    if (argv.empty()) {
        error = "no program";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order they are added: the write end must become stdout
    // before its original descriptor is closed. Reading stdin from /dev/null gives the child end
    // of file at once, so it cannot wait for input.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers refer into `argv`, which outlives the call; the list must end in a null
        // pointer.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // Takes argv[0] as a path and does not search PATH. The parent then closes its own copy of the
    // write end, because read() below reports the end only when no writer is left.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        // posix_spawn() returns the error number instead of setting errno.
        error = "cannot run " + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    output.clear();
    char buffer[4096];
    // Drains the pipe before waiting for the child. In the other order a child that prints more
    // than the pipe holds would block on writing while the parent waits for it to exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Collects the exit status, which also keeps the finished child from lingering as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        error = argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error =
            argv[0] + " exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

int LevelChecker::countLevels(const std::string& levelFile) {
    std::ifstream in(levelFile, std::ios::binary);
    if (!in) {
        return -1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The verifier checks that the offsets stay inside the buffer before they are followed.
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    if (bytes.empty() || !zelnarok::fbs::VerifyTimelinesBuffer(verifier)) {
        return -1;
    }
    const auto* timelines = zelnarok::fbs::GetTimelines(bytes.data());
    // A valid file without a list of timelines has 0 levels, as distinct from the -1 of an
    // unusable file. The accessors read straight from `bytes`, so it must still be alive here.
    return timelines->timelines() ? static_cast<int>(timelines->timelines()->size()) : 0;
}

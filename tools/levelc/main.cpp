// levelc: the level designer's tool. build compiles level sources into the level file, lint
// checks them, describe prints when every action happens, check has the game's autopilot play them.
#include "engine/platform/FileUtils.h"
#include "schema/levels_generated.h"
#include "tools/levelc/CurveTargets.h"
#include "tools/levelc/LevelChecker.h"
#include "tools/levelc/DifficultyPlotter.h"
#include "tools/levelc/LevelCompiler.h"
#include "tools/levelc/LevelDescriber.h"
#include "tools/levelc/LevelLinter.h"
#include "tools/levelc/LevelPlotter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Printed for every rejected command line, after the specific message where there is one, and
// followed by exit code 2.
const char* usage =
    "usage:\n"
    "  levelc build --schema <levels.fbs> --out <file> <level.json>...\n"
    "  levelc lint [--schema <levels.fbs>] <level.json>...\n"
    "  levelc describe [--schema <levels.fbs>] [--plot <file.png>] <level.json>...\n"
    "  levelc check [--seeds N] [--first-seed N] [--skill S[,S...]|all] [--ship K] [--level N] [--jobs N]\n"
    "               [--targets <curve.json>|none] [--plot <file.png>] [--game <pyrelith>] [--assets <dir>]\n";

// The order here is the order in which "all" plays and prints the skills. The names go to the game
// unchanged as its --skill value, and the error text in parseArgs spells them out again, so a new
// skill has to be added in both places.
const std::vector<std::string> skillNames{"novice", "casual", "expert", "perfect"};

// What the command line asked for. An empty plot, ship or game means the option was not given, and
// so does an empty list of skills. The LEVELC_DEFAULT_ values are macros, fixed when levelc is
// compiled.
struct Options {
    std::string command;
    std::string schema = LEVELC_DEFAULT_SCHEMA;
    std::string out;
    std::string plot;
    std::vector<std::string> files;
    // check
    int seeds = 5;
    // Seeds run from here upwards, so 5 seeds from 11 are 11 to 15. It is at least 1, which keeps
    // (seed - 1) mod 4 in check() from going negative.
    int firstSeed = 1;
    std::string targets = LEVELC_DEFAULT_TARGETS;
    std::string ship;
    // -1 plays every level; 0 is the first level, so 0 can't stand for "not given".
    int level = -1;
    std::string game;
    std::string assets = LEVELC_DEFAULT_ASSETS;
    std::vector<std::string> skills;
    /// Games run at once; 0 for one per core.
    int jobs = 0;
};

// "all", or names from skillNames separated by commas, each once.
bool parseSkills(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    if (text == "all") {
        out = skillNames;
        return true;
    }
    // The end of the text counts as one more comma, hence <= in the loop. "novice,perfect" gives
    // novice, moves to 7, gives perfect, moves to 15 and stops as the size is 14. With "novice,"
    // the second pass starts at 7, equal to the size, and reads an empty name, which is refused;
    // an empty text fails the same way.
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, comma - at);
        if (std::find(skillNames.begin(), skillNames.end(), name) == skillNames.end() ||
            std::find(out.begin(), out.end(), name) != out.end()) {
            return false;
        }
        out.push_back(name);
        at = comma + 1;
    }
    return !out.empty();
}

// Reads a plain decimal number from low to high. Signs, spaces and an empty text are refused, and
// out keeps its old value on failure, so a default survives.
bool parseCount(const std::string& text, int low, int high, int& out) {
    // Nine digits give at most 999999999, which fits an int, so std::stoi can't throw once this
    // test has passed.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// Fills the options from the command line; false makes main print the usage. The command's name
// isn't checked here: an unknown one with a file argument passes, and main turns it away.
bool parseArgs(int argc, char** argv, Options& o) {
    if (argc < 2) {
        return false;
    }
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that needs a value matches only when another argument follows. A trailing
        // --out therefore falls through to the "unknown option" branch instead of reading past the
        // end of argv.
        if ((arg == "--schema" || arg == "--out") && i + 1 < argc) {
            (arg == "--schema" ? o.schema : o.out) = argv[++i];
        } else if (arg == "--plot" && i + 1 < argc) {
            o.plot = argv[++i];
        } else if (o.command == "check" && arg == "--skill" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (!parseSkills(value, o.skills)) {
                std::cerr << "levelc: --skill needs novice, casual, expert, perfect (or several, with commas) or "
                             "all, not '"
                          << value << "'\n";
                return false;
            }
        } else if (o.command == "check" && arg == "--jobs" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (!parseCount(value, 1, 256, o.jobs)) {
                std::cerr << "levelc: --jobs needs a whole number from 1 to 256, not '" << value << "'\n";
                return false;
            }
        } else if (o.command == "check" && arg == "--first-seed" && i + 1 < argc) {
            const std::string value = argv[++i];
            // The upper limit leaves room for check() to add up to 1000 seeds to it without
            // overflowing an int.
            if (!parseCount(value, 1, 100000000, o.firstSeed)) {
                std::cerr << "levelc: --first-seed needs a whole number from 1, not '" << value << "'\n";
                return false;
            }
        } else if (o.command == "check" && arg == "--targets" && i + 1 < argc) {
            o.targets = argv[++i];
        } else if (o.command == "check" && (arg == "--seeds" || arg == "--level") && i + 1 < argc) {
            const std::string value = argv[++i];
            // One branch serves both options: --seeds takes 1 to 1000 and --level starts at 0. The
            // 100000 is only a rough limit; check() compares the level with the real count once it
            // has read the level file.
            if (!parseCount(value, arg == "--seeds" ? 1 : 0, arg == "--seeds" ? 1000 : 100000,
                            arg == "--seeds" ? o.seeds : o.level)) {
                std::cerr << "levelc: " << arg << " needs a whole number"
                          << (arg == "--seeds" ? " from 1 to 1000" : "") << ", not '" << value << "'\n";
                return false;
            }
        } else if (o.command == "check" && (arg == "--ship" || arg == "--game" || arg == "--assets") &&
                   i + 1 < argc) {
            (arg == "--ship" ? o.ship : arg == "--game" ? o.game : o.assets) = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            // The options tied to check land here too when another command is given, so "lint
            // --seeds 3" is reported as unknown.
            std::cerr << "levelc: unknown option " << arg << "\n";
            return false;
        } else {
            // Whatever doesn't begin with two dashes is taken as a level source, even "-x".
            o.files.push_back(arg);
        }
    }
    // check leaves here because the rules below are for commands that read sources. It may have
    // --plot and needs no files.
    if (o.command == "check") {
        if (!o.files.empty()) {
            std::cerr << "levelc: check plays the built level file and takes no level sources\n";
            return false;
        }
        return true;
    }
    if (o.files.empty()) {
        std::cerr << "levelc: no level files given\n";
        return false;
    }
    if (!o.plot.empty() && o.command != "describe") {
        std::cerr << "levelc: --plot goes with describe or check\n";
        return false;
    }
    // build without --out fails with the usage alone, as no message is printed for it.
    return o.command != "build" || !o.out.empty();
}

// Parses every file (in file-name order); false when any fails, after reporting each failure.
bool parseAll(const LevelCompiler& compiler, std::vector<std::string> files,
              std::vector<LevelSource>& sources) {
    // files is a copy, so the caller's list keeps its order. The sorted order decides which level
    // number each source gets in describe.
    LevelCompiler::sortByFileName(files);
    bool ok = true;
    for (const auto& f : files) {
        LevelSource s;
        s.path = f;
        if (!compiler.parse(s)) {
            std::cout << s.error << "\n";
            ok = false;
        }
        // A source that failed is kept as well, so later sources don't move down a number. Callers
        // that go on after a failure must test timeline() before using it.
        sources.push_back(std::move(s));
    }
    return ok;
}

// Compiles the sources into one level file. A single source that doesn't parse stops it before
// anything is written; every failure in here returns 1, while main returns 2 for bad arguments or
// a schema that doesn't load.
int build(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    if (!parseAll(compiler, o.files, sources)) {
        return 1;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!compiler.build(sources, out, error)) {
        std::cerr << "levelc: " << error << "\n";
        return 1;
    }
    // The build may run this before anything else has created the asset root.
    std::error_code ec;
    // A bare name such as "levels.bin" has an empty parent and needs no folder. An error from
    // create_directories isn't reported here: if the folder is still missing, the write below
    // fails and says so.
    auto folder = std::filesystem::path(o.out).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    if (!engine::FileUtils::getInstance()->writeFileAtomically(o.out, out.data(), out.size())) {
        std::cerr << "levelc: cannot write " << o.out << "\n";
        return 1;
    }
    std::cout << "levelc: " << sources.size() << " level(s), " << out.size() << " bytes -> " << o.out << "\n";
    return 0;
}

// Lints each source that parsed even if others didn't, so one run shows as many findings as
// possible. Returns 1 if a file failed to parse or a finding is more than a warning.
int lint(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    bool ok = parseAll(compiler, o.files, sources);
    for (const auto& s : sources) {
        if (!s.timeline()) {
            continue;
        }
        for (const auto& f : LevelLinter::lint(*s.timeline())) {
            // Warnings are printed but leave the result alone; one finding that isn't a warning
            // makes it false for good.
            ok = ok && f.warning;
            const std::string what = f.warning ? "warning: " : "";
            // A negative action marks a finding about the level as a whole, which is printed
            // without an action number.
            if (f.action >= 0) {
                std::cout << s.path << ": action " << f.action << ": " << what << f.message << "\n";
            } else {
                std::cout << s.path << ": " << what << f.message << "\n";
            }
        }
    }
    return ok ? 0 : 1;
}

// The timelines as a picture, with a line of figures per level.
bool plot(const std::vector<LevelSource>& sources, const std::string& path) {
    std::vector<LevelPlotter::Level> levels;
    for (const auto& s : sources) {
        // A source that didn't parse still gets its entry, with a null timeline and a label saying
        // so, which keeps positions in the picture equal to level numbers.
        levels.push_back({s.timeline(), s.timeline() ? s.path : s.path + " (not parsed)"});
    }
    std::vector<LevelPlotter::Summary> summaries;
    std::string error;
    if (!LevelPlotter::writePng(levels, path, &summaries, error)) {
        std::cerr << "levelc: " << error << "\n";
        return false;
    }
    // Summaries are matched to levels by position. The timeline is tested again because entries
    // without one are in the list too.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const auto& m = summaries[i];
        std::printf(
            "plot level %zu: released %d, pickups %d, loop passes %d, peak %d per second, %s %.2f s\n", i,
            m.releases, m.pickups, m.loopPasses, m.peakPerSecond,
            levels[i].timeline && levels[i].timeline->boss_level() ? "halt at" : "end at", m.endSeconds);
    }
    std::cout << "levelc: plot of " << levels.size() << " level(s) -> " << path << "\n";
    return true;
}

// Prints what it can and still returns 1 if a source failed to parse or the picture couldn't be
// written.
int describe(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    bool ok = parseAll(compiler, o.files, sources);
    int level = 0;
    for (const auto& s : sources) {
        if (s.timeline()) {
            std::cout << LevelDescriber::describe(*s.timeline(), level, s.path) << "\n";
        }
        // Counts sources that failed as well: if the second of three is broken, the third is still
        // described as level 2.
        ++level;
    }
    if (!o.plot.empty() && !plot(sources, o.plot)) {
        ok = false;
    }
    return ok ? 0 : 1;
}

// pyrelith of the same build: levelc lives in <build>/tools/levelc, the game in <build>/src.
std::string defaultGame() {
    std::error_code ec;
    // The link leads to the running binary whatever the current folder is. From
    // <build>/tools/levelc/levelc the three parent steps below give <build>/tools/levelc,
    // <build>/tools and <build>.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // Without the link the bare name is left, which check() looks up in the current folder,
        // not in PATH.
        return "pyrelith";
    }
    return (self.parent_path().parent_path().parent_path() / "src" / "pyrelith").string();
}

// Plays the chosen levels with each skill and seed, sums the runs up per skill and level, then
// compares the sums with the targets. Returns 2 when the check couldn't be carried out or a game
// failed, 1 when a target was missed or a level was never completed, and 0 otherwise.
int check(const Options& o) {
    const std::string game = o.game.empty() ? defaultGame() : o.game;
    if (::access(game.c_str(), X_OK) != 0) {
        std::cerr << "levelc: no game to run at " << game << " (build pyrelith or give --game PATH)\n";
        return 2;
    }
    // The name the game loads its levels from (TimelineLoader::fileName).
    const std::string levelFile = (std::filesystem::path(o.assets) / ".iap_config").string();
    const int count = LevelChecker::countLevels(levelFile);
    if (count <= 0) {
        std::cerr << "levelc: no valid level file at " << levelFile << "\n";
        return 2;
    }
    // Levels count from 0, so a file with 12 levels accepts up to 11. The -1 of a missing --level
    // passes.
    if (o.level >= count) {
        std::cerr << "levelc: --level " << o.level << " is out of range: levels are 0 to " << count - 1
                  << "\n";
        return 2;
    }
    // The curve's targets: a missing default file checks none, a named file must load.
    CurveTargets targets;
    if (o.targets != "none") {
        std::string error;
        // Decided by comparing paths, so giving the default path explicitly still counts as the
        // default.
        const bool named = o.targets != LEVELC_DEFAULT_TARGETS;
        if ((named || std::filesystem::exists(o.targets)) && !CurveTargets::load(o.targets, targets, error)) {
            std::cerr << "levelc: " << error << "\n";
            return 2;
        }
    }
    std::vector<uint8_t> levelBytes;
    {
        std::ifstream in(levelFile, std::ios::binary);
        levelBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // FlatBuffers reads in place: timelines points into levelBytes, which must stay alive and
    // unchanged until actionName was last used, in the targets at the end. GetTimelines doesn't
    // verify the bytes; a file without a positive count from countLevels has already ended the
    // check above.
    const zelnarok::fbs::Timelines* timelines = zelnarok::fbs::GetTimelines(levelBytes.data());
    // "action 38 (Line Saucer)": what the designer finds in the level's source.
    auto actionName = [timelines](int level, int index) {
        std::string name = "action " + std::to_string(index);
        const auto* list = timelines->timelines();
        const auto* timeline = list && level >= 0 && static_cast<flatbuffers::uoffset_t>(level) < list->size()
                                   ? list->Get(static_cast<flatbuffers::uoffset_t>(level))
                                   : nullptr;
        const auto* actions = timeline ? timeline->actions() : nullptr;
        // An index or level outside the file gives just "action 38" with no brackets.
        if (actions && index >= 0 && static_cast<flatbuffers::uoffset_t>(index) < actions->size()) {
            const auto* a = actions->Get(static_cast<flatbuffers::uoffset_t>(index));
            const char* type = zelnarok::fbs::EnumNameActionType(a->type());
            const char* kind = zelnarok::fbs::EnumNameBreakableType(a->breakable());
            // The generated name functions return an empty text for a value outside the enum,
            // shown as "?".
            name += std::string(" (") + (*type ? type : "?") + " " + (*kind ? kind : "?") + ")";
        }
        return name;
    };
    const std::vector<std::string> skills = o.skills.empty() ? std::vector<std::string>{"perfect"} : o.skills;
    const int first = o.level >= 0 ? o.level : 0;
    const int last = o.level >= 0 ? o.level : count - 1;

    // Every game to play, skill by skill, level by level, seed by seed. Without --ship seed S flies
    // ship (S - 1) mod 4, so a few seeds already try every weapon.
    struct Game {
        // Index into summaries rather than a pointer, because that vector may move its elements
        // while it is still growing.
        std::size_t summary = 0;
        int seed = 0;
        std::string ship;
        std::string skill;
        int level = 0;
        bool ok = false;
        LevelChecker::Run run;
        std::string error;
    };
    std::vector<LevelChecker::LevelSummary> summaries;
    std::vector<Game> games;
    for (const std::string& skill : skills) {
        for (int level = first; level <= last; ++level) {
            LevelChecker::LevelSummary summary;
            summary.level = level;
            summary.skill = skill;
            summaries.push_back(summary);
            // With 2 skills, 3 levels and 5 seeds this makes 6 summaries and 30 games; game 17
            // belongs to summary 3, the second skill on level 0.
            for (int seed = o.firstSeed; seed < o.firstSeed + o.seeds; ++seed) {
                Game g;
                g.summary = summaries.size() - 1;
                g.seed = seed;
                // Seeds 1 to 5 fly ships 0, 1, 2, 3 and 0.
                g.ship = o.ship.empty() ? std::to_string((seed - 1) % 4) : o.ship;
                g.skill = skill;
                g.level = level;
                games.push_back(g);
            }
        }
    }

    // The games are separate processes: one per core at a time, each in a fresh data folder so
    // the runs start alike and the designer's progress stays put.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(games.size(), o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores);
    // Shared by all workers. Each increment hands out an index once, so no two threads touch the
    // same Game, and the vector isn't resized while they run; that is why no lock is needed.
    std::atomic<std::size_t> next{0};
    auto play = [&] {
        for (std::size_t i = next++; i < games.size(); i = next++) {
            Game& g = games[i];
            // mkdtemp writes the real name over the X's, so the array has to be made anew for each
            // game.
            char folder[] = "/tmp/levelc-check-XXXXXX";
            if (!::mkdtemp(folder)) {
                // ok stays false, so the game is counted as a failure with this text, and the
                // worker goes on to the next one.
                g.error = "cannot make a data folder in /tmp";
                continue;
            }
            const std::vector<std::string> argv{game,          "--headless", "--autopilot",
                                                "--skill",     g.skill,      "--report",
                                                "--level",     std::to_string(g.level),
                                                "--seed",      std::to_string(g.seed),
                                                "--ship",      g.ship,
                                                "--assets",    o.assets,
                                                "--data-dir",  folder};
            std::string output;
            // The report is the first line of the output; with no line break the whole output is
            // taken. It is parsed only if the program ran successfully, so the error kept is that
            // of the step that failed.
            g.ok = LevelChecker::runProgram(argv, output, g.error) &&
                   LevelChecker::parseReport(output.substr(0, output.find('\n')), g.run, g.error);
            std::error_code ec;
            // Done for failed games too, so no data folders pile up in /tmp. An error in removing
            // one doesn't change the game's result.
            std::filesystem::remove_all(folder, ec);
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 0; w < workers; ++w) {
        pool.emplace_back(play);
    }
    for (std::thread& t : pool) {
        // All games must be finished before their results are read below, and destroying a thread
        // that wasn't joined would end the program.
        t.join();
    }
    // Summing up in list order on one thread makes the output independent of which game finished
    // first.
    for (const Game& g : games) {
        LevelChecker::LevelSummary& summary = summaries[g.summary];
        if (g.ok) {
            LevelChecker::Run run = g.run;
            for (LevelChecker::Run::Loss& loss : run.losses) {
                // The seed is filled in here from the Game, so each loss can be traced to the run
                // it came from after the runs are merged.
                loss.seed = g.seed;
            }
            LevelChecker::add(summary, run, std::atoi(g.ship.c_str()));
        } else {
            summary.failures.push_back("seed " + std::to_string(g.seed) + ": " + g.error);
        }
    }

    // A level fails the check when no skill ever got through it.
    std::vector<bool> completable(static_cast<std::size_t>(count), false);
    bool anyFailed = false;
    for (const LevelChecker::LevelSummary& summary : summaries) {
        std::cout << LevelChecker::format(summary) << "\n";
        for (const std::string& failure : summary.failures) {
            std::cout << "  " << failure << "\n";
        }
        completable[static_cast<std::size_t>(summary.level)] =
            completable[static_cast<std::size_t>(summary.level)] || summary.completions > 0;
        anyFailed = anyFailed || !summary.failures.empty();
    }
    // Drawn before the failures end the check, so the picture is there even when some games
    // failed.
    if (!o.plot.empty()) {
        std::string error;
        if (!DifficultyPlotter::writePng(summaries, o.plot, error)) {
            std::cerr << "levelc: " << error << "\n";
            return 2;
        }
        std::cout << "levelc: difficulty curve of " << skills.size() << " skill(s) -> " << o.plot << "\n";
    }
    // Sums with runs missing aren't held against the targets: a failed game ends here with 2, not
    // with a list of misses.
    if (anyFailed) {
        return 2;
    }
    bool missed = false;
    for (const std::string& miss : targets.misses(summaries, actionName)) {
        std::cout << "missed: " << miss << "\n";
        missed = true;
    }
    for (int level = first; level <= last; ++level) {
        if (!completable[static_cast<std::size_t>(level)]) {
            std::cout << "missed: level " << level << ": no skill completed it\n";
            missed = true;
        }
    }
    return missed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o) ||
        (o.command != "build" && o.command != "lint" && o.command != "describe" && o.command != "check")) {
        std::cerr << usage;
        return 2;
    }
    // What levelc writes replaces what is at the path: only a regular file (or nothing) may be there.
    for (const auto& [option, path] : {std::pair{"--out", &o.out}, std::pair{"--plot", &o.plot}}) {
        if (!path->empty() && !engine::FileUtils::isReplaceable(*path)) {
            std::cerr << "levelc: " << option << " " << *path
                      << " is not a regular file (give a regular file or a new path)\n";
            return 2;
        }
    }
    // Comes before the schema is loaded because check works from the built level file and needs
    // neither the compiler nor a schema.
    if (o.command == "check") {
        return check(o);
    }
    LevelCompiler compiler;
    std::string error;
    if (!compiler.loadSchema(o.schema, error)) {
        std::cerr << "levelc: " << error << "\n";
        return 2;
    }
    if (o.command == "build") {
        return build(compiler, o);
    }
    if (o.command == "lint") {
        return lint(compiler, o);
    }
    // Only describe is left, as other commands were turned away at the top.
    return describe(compiler, o);
}

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Plays levels with the game's autopilot, each in a `pyrelith` process of its own (headless,
/// seeded, in a fresh data folder so the designer's own progress is never touched), and sums up
/// per level how often the bot got through, for what score and at the price of how many ships.
class LevelChecker {
public:
    /// What one run's --report says, boiled down.
    struct Run {
        /// The results were reached with the whole level played.
        bool completed = false;
        int64_t finalScore = 0;
        /// Ships lost: the lives gone, the ship lost before a continue, and the last one of a lost game.
        int deaths = 0;
        /// The continue was bought.
        bool continued = false;
        /// When each ship was lost: seconds since the game started, the level action playing, and
        /// the level action that released what hit the ship (-1 when the report does not say).
        struct Loss {
            double time = 0.0;
            int action = 0;
            int release = -1;
            /// The seed of the run, set by the check.
            int seed = 0;
        };
        std::vector<Loss> losses;
    };

    /// The stretch of `seconds` in which most ships were lost over all runs of a level.
    struct Stretch {
        double from = 0.0;
        /// The earliest level action playing at a loss in the stretch.
        int action = 0;
        int losses = 0;
        /// The release that cost most of the stretch's ships (the lowest index among equals), and
        /// how many; -1 and 0 when the reports named none.
        int release = -1;
        int releaseLosses = 0;
    };

    struct LevelSummary {
        int level = 0;
        int runs = 0;
        int completions = 0;
        int64_t minScore = 0;
        int64_t maxScore = 0;
        int minDeaths = 0;
        int maxDeaths = 0;
        int totalDeaths = 0;
        int continues = 0;
        /// Completed without buying the continue.
        int cleanCompletions = 0;
        /// How the autopilot played ("perfect" unless the check asked for another skill).
        std::string skill = "perfect";
        std::vector<Run::Loss> losses;
        /// Runs and completions without a continue, by ship (the `--ship` number).
        struct ShipTally {
            int runs = 0;
            int clean = 0;
        };
        std::map<int, ShipTally> ships;
        /// Runs that ended without a readable report (crash, bad exit), each with one line why.
        std::vector<std::string> failures;
    };

    /// Reads a `pyrelith --report` line; false (with `error`) when it is not a report of a game.
    static bool parseReport(const std::string& json, Run& out, std::string& error);
    /// Adds one run, flown with ship `ship`, to the summary.
    static void add(LevelSummary& summary, const Run& run, int ship = 0);
    /// The `seconds`-long stretch holding most of the summary's losses (the earliest such one);
    /// no losses give a stretch with none.
    static Stretch hardestStretch(const LevelSummary& summary, double seconds = 10.0);
    /// One line per level: "level 2: completed 3/5, score 12000 to 30500, deaths 0 to 4 (7 in all),
    /// perfect: 1.40 ships lost a run, 2/5 without a continue, 1 continue bought, hardest 10 s from
    /// 61.5 s (action 40): 4 ships lost".
    static std::string format(const LevelSummary& summary);

    /// Runs `argv` (argv[0] is the program path, no shell involved) with stdout captured and
    /// stderr dropped; false when it cannot be started or does not exit with status 0.
    static bool runProgram(const std::vector<std::string>& argv, std::string& output, std::string& error);

    /// The number of levels in a level file; -1 when the file is missing or not a valid level file.
    static int countLevels(const std::string& levelFile);
};

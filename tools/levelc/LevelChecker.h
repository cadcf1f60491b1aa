#pragma once

#include <cstdint>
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
        /// Runs that ended without a readable report (crash, bad exit), each with one line why.
        std::vector<std::string> failures;
    };

    /// Reads a `pyrelith --report` line; false (with `error`) when it is not a report of a game.
    static bool parseReport(const std::string& json, Run& out, std::string& error);
    /// Adds one run to the summary.
    static void add(LevelSummary& summary, const Run& run);
    /// One line per level: "level 2: completed 3/5, score 12000 to 30500, deaths 0 to 4 (7 in all)".
    static std::string format(const LevelSummary& summary);

    /// Runs `argv` (argv[0] is the program path, no shell involved) with stdout captured and
    /// stderr dropped; false when it cannot be started or does not exit with status 0.
    static bool runProgram(const std::vector<std::string>& argv, std::string& output, std::string& error);

    /// The number of levels in a level file; -1 when the file is missing or not a valid level file.
    static int countLevels(const std::string& levelFile);
};

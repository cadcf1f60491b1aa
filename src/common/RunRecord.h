#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The record of the last game run, filled by the game scene as the run goes, so that a run cut
/// short by the end of the app still shows how far it got.
struct GameRecord {
    int level = 0;
    /// A `WeaponType` name ("MachineGun").
    std::string ship;
    int64_t score = 0;
    int64_t finalScore = 0;
    int lives = 0;
    int distance = 0;
    int stars = 0;
    bool continued = false;
    /// Achievements unlocked during the run, in order.
    std::vector<std::string> achievements;
    bool progressSaved = false;
    /// A designer run in which the ship could not be hit; it saves nothing.
    bool invulnerable = false;
    /// The level was played to its end (on a boss level: the boss fell and the epilogue played).
    bool won = false;
    /// A ship lost: when (unscaled simulation seconds since the game started), the level
    /// action the playback had reached, and the level action that released what hit the ship
    /// (-1 when no action did).
    struct Loss {
        double time = 0.0;
        int action = 0;
        int release = -1;
    };
    std::vector<Loss> losses;
    /// Unscaled simulation seconds at which the game started.
    double startedAt = 0.0;
};

/// Where the game scene writes how its runs go. The app installs its run report at start; with
/// nothing installed the game records nothing.
class RunRecord {
public:
    virtual ~RunRecord() = default;

    /// Starts a new game record, replacing the previous one, and returns it for filling in.
    virtual GameRecord& recordGame(int level, const std::string& ship) = 0;
    /// The current game record; null when no game ran.
    virtual GameRecord* getGame() = 0;

    /// The installed record, or null.
    static RunRecord* installed() { return current; }
    static void install(RunRecord* record) { current = record; }
    /// The current game record of the installed record; null when none is installed or no game ran.
    static GameRecord* game() { return current ? current->getGame() : nullptr; }

private:
    static inline RunRecord* current = nullptr;
};

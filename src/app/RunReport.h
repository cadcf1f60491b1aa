#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What one run of the app did, printed by `pyrelith --report`: the scenes in the order they
/// became the running scene, the last game run and the length of the run. One per process; the
/// game scene records its runs through recordGame().
class RunReport {
public:
    struct SceneEntry {
        /// Class name of the scene's content, e.g. "BootLayer".
        std::string name;
        /// Unscaled fixed-step simulation seconds at which it became the running scene.
        double time = 0.0;
    };

    /// The last game run. The game scene fills it as the run goes, so a run cut short by the
    /// end of the app still shows how far it got.
    struct Game {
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
        /// A ship lost: when (unscaled seconds since the game started) and the level action
        /// playing then.
        struct Loss {
            double time = 0.0;
            int action = 0;
        };
        std::vector<Loss> losses;
        /// Unscaled simulation seconds at which the game started.
        double startedAt = 0.0;
    };

    static RunReport* getInstance();

    void addScene(const std::string& name, double time);
    const std::vector<SceneEntry>& getScenes() const { return scenes; }

    /// Starts a new game record, replacing the previous one, and returns it for filling in.
    Game& recordGame(int level, const std::string& ship);
    /// Notes a ship lost now, while `action` is the level action playing.
    void recordLoss(int action);
    /// The current game record; nullptr when no game ran.
    Game* getGame() { return game ? &*game : nullptr; }

    void setRunLength(uint64_t frameCount, double simulatedSeconds);
    void setSeed(uint32_t value) { seed = value; }

    /// One JSON object: "scenes", "game" (null when no game ran), "frames", "seconds", "seed".
    std::string toJson() const;

    void resetForTests();

private:
    RunReport() = default;

    std::vector<SceneEntry> scenes;
    std::optional<Game> game;
    uint64_t frames = 0;
    double seconds = 0.0;
    std::optional<uint32_t> seed;
};

#pragma once

#include "schema/levels_generated.h"

#include <functional>

namespace engine {
class Scene;
}

/// What a finished run hands to its results, in the order the results scene takes them.
struct RunResult {
    int score = 0;
    int livesLeft = 0;
    int distancePercent = 0;
    zelnarok::fbs::WeaponType weapon = zelnarok::fbs::WeaponType::MachineGun;
    bool nextLevelUnlocked = false;
    int starsCollected = 0;
    int noExtraLifeBonus = 0;
};

/// Where a scene that hands back (the cloud save, the consent form) returns to. `Settings` is the
/// main menu with its settings popup open, where the consent form and the cloud scenes are opened from.
enum class ReturnTo { Menu = 0, LevelSelection = 1, Settings = 2 };

/// The one table of where the scenes lead. The app fills it at start (src/app/SceneRoutes); every
/// scene asks it for the scene that comes next, so that no scene includes the scenes it leads
/// to and the folders depend one way only. A route that is not filled makes no scene.
struct Routes {
    using Factory = std::function<engine::Scene*()>;

    /// The scene after the boot: the main menu or the privacy notice, or the game the command
    /// line asked for.
    Factory afterBoot;
    Factory menu;
    /// The main menu with its settings popup already open.
    Factory settings;
    Factory privacy;
    Factory levelSelection;
    /// Ship selection for Config's currentLevel.
    Factory shipSelection;
    /// Sets Config's currentLevel to `level` and makes the game of that level flown by `weapon`.
    std::function<engine::Scene*(int level, zelnarok::fbs::WeaponType weapon)> game;
    /// The practice run with the first ship.
    Factory practice;
    std::function<engine::Scene*(const RunResult& result)> results;
    /// The cloud save, then back to `returnTo`.
    std::function<engine::Scene*(ReturnTo returnTo)> saveGame;
    Factory loadGame;
    /// The consent form, then back to `returnTo`.
    std::function<engine::Scene*(ReturnTo returnTo)> consent;

    /// The table the app installed.
    static Routes& installed();
    /// Calls `route` with `args` when it is filled; null otherwise.
    template <class Route, class... Args>
    static engine::Scene* make(const Route& route, Args&&... args) {
        return route ? route(std::forward<Args>(args)...) : nullptr;
    }
    /// Replaces the running scene with `next`, at once or through a fade of `fadeSeconds` to
    /// black; false, and nothing changes, when `next` is null.
    static bool go(engine::Scene* next, float fadeSeconds = 0.0f);
};

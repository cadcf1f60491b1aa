#pragma once

#include "schema/levels_generated.h"
#include "src/common/DesignerOptions.h"

#include <functional>
#include <optional>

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
    /// What the designer asked of the run (a player's run: nothing).
    DesignerOptions designer;
};

/// The one table of where the scenes lead. The app fills it at start (src/app/SceneRoutes); every
/// scene asks it for the scene that comes next, so that no scene includes the scenes it leads
/// to and the folders depend one way only. A route that is not filled makes no scene.
struct Routes {
    using Factory = std::function<engine::Scene*()>;

    /// Where a scene that hands back (the cloud save, the consent form) returns to; both take these
    /// names in as their own. `RETURN_TO_SETTINGS` is the main menu with its settings popup open,
    /// where the consent form and the cloud scenes are opened from.
    enum RETURN_SCENE_ID { RETURN_TO_MENU = 0, RETURN_TO_LEVELS = 1, RETURN_TO_SETTINGS = 2 };
    /// Level selection is returned to through a fade of this long; the menus at once.
    static constexpr float returnToLevelsFadeSeconds = 0.5f;

    /// One way on: the next scene (none: nowhere to go) and the fade to it (0: at once).
    struct Step {
        engine::Scene* next = nullptr;
        float fadeSeconds = 0.0f;
    };

    /// The scene after the boot: the main menu or the privacy notice, or the game the command
    /// line asked for.
    Factory afterBoot;
    /// The fade from the boot into `afterBoot`'s scene, when it is not the boot's own: a game the
    /// command line goes to fades in as a game from ship selection does.
    std::optional<float> afterBootFadeSeconds;
    Factory menu;
    /// The main menu with its settings popup already open.
    Factory settings;
    Factory privacy;
    Factory levelSelection;
    /// Ship selection for Config's currentLevel.
    Factory shipSelection;
    /// Sets Config's currentLevel to `level` and makes the game of that level flown by `weapon`
    /// (with the designer options the app started with).
    std::function<engine::Scene*(int level, zelnarok::fbs::WeaponType weapon)> game;
    /// The practice run with the first ship.
    Factory practice;
    std::function<engine::Scene*(const RunResult& result)> results;
    /// The cloud save, then back to `returnTo`.
    std::function<engine::Scene*(RETURN_SCENE_ID returnTo)> saveGame;
    Factory loadGame;
    /// Moving the account between devices (an online service's link codes), back to the settings.
    Factory linkDevices;
    /// The consent form, then back to `returnTo`.
    std::function<engine::Scene*(RETURN_SCENE_ID returnTo)> consent;

    /// The table the app installed.
    static Routes& installed();
    /// Calls `route` with `args` when it is filled; null otherwise.
    template <class Route, class... Args> static engine::Scene* make(const Route& route, Args&&... args) {
        return route ? route(std::forward<Args>(args)...) : nullptr;
    }
    /// Replaces the running scene with `next`, at once or through a fade of `fadeSeconds` to
    /// black; false, and nothing changes, when `next` is null.
    static bool go(engine::Scene* next, float fadeSeconds = 0.0f);
    static bool go(const Step& step) { return go(step.next, step.fadeSeconds); }
    /// The way back to `target` from the installed table: the menu or the settings at once, level
    /// selection through returnToLevelsFadeSeconds. No scene for a value outside the three.
    static Step back(RETURN_SCENE_ID target);
};

#pragma once

#include "src/common/Routes.h"

namespace engine {
class Scene;
}

/// The app's side of the route table: what every route of `Routes` makes, and the run report as
/// the game's run record. `install` runs at the start of the app, before anything asks for a
/// scene; the command line may then point `afterBoot` at a game.
class SceneRoutes {
public:
    /// Fills `Routes::installed()` with the shipped scenes and installs the run report; every game
    /// the routes start carries `designer` (none by default). Installing again puts the shipped
    /// routes back, with the designer options given then.
    static void install(const DesignerOptions& designer = {});
    /// The designer options the games of the installed routes carry.
    static DesignerOptions installedDesigner();
    /// After the boot, the game of `level` flown by ship `ship` (a `WeaponType` value) instead of
    /// the menus; the replay being recorded, if any, is told the game starts.
    static void bootIntoGame(int level, int ship);

    /// The scene that follows the boot: the main menu once the privacy notice has been accepted
    /// (setting "privacy" true, read now), the privacy notice otherwise.
    static engine::Scene* nextAfterBoot(const Routes::Factory& menu, const Routes::Factory& privacy);
};

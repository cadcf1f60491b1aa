/*
 * Fills the shared route table with small factories, each of which builds its scene only when the
 * route is called. The designer options are kept in a file-level variable that the game factory
 * reads at that moment. Order matters: install rewrites the boot route and its fade, so
 * bootIntoGame has to come after it or its override is lost.
 */
#include "src/app/SceneRoutes.h"

#include "engine/platform/Settings.h"
#include "src/app/ReplaySession.h"
#include "src/app/RunReport.h"
#include "src/data/Config.h"
#include "src/game/GameScene.h"
#include "src/game/Tutorial.h"
#include "src/scenes/ConsentForm.h"
#include "src/scenes/GameOverScene.h"
#include "src/scenes/LevelSelectionLayer.h"
#include "src/scenes/LinkDeviceScene.h"
#include "src/scenes/LoadGameScene.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/PrivacyScene.h"
#include "src/scenes/SaveGameScene.h"
#include "src/scenes/ShipSelectionLayer.h"

namespace {
DesignerOptions designerOptions;
} // namespace

void SceneRoutes::install(const DesignerOptions& designer) {
    designerOptions = designer;
    Routes& routes = Routes::installed();
    // Drops the fade an earlier bootIntoGame may have left, so the boot uses its own again.
    routes.afterBootFadeSeconds.reset();
    // Looks the menu and privacy routes up when the boot ends, so a route replaced after install
    // is still honoured.
    routes.afterBoot = [] {
        const Routes& installed = Routes::installed();
        return nextAfterBoot(installed.menu, installed.privacy);
    };
    routes.menu = [] { return MenuLayer::createScene(); };
    routes.settings = [] { return MenuLayer::createSettingsScene(); };
    routes.privacy = [] { return PrivacyScene::createScene(); };
    routes.levelSelection = [] { return LevelSelectionLayer::createScene(); };
    routes.shipSelection = [] { return ShipSelectionLayer::createScene(); };
    routes.game = [](int level, WeaponType weapon) {
        // createScene is given no level, so the level has to be in Config before the scene is
        // made.
        Config::getInstance()->currentLevel = level;
        return GameScene::createScene(weapon, designerOptions);
    };
    routes.practice = [] { return Tutorial::createScene(WeaponType::MachineGun); };
    routes.results = [](const RunResult& run) {
        return GameOverScene::createScene(run.score, run.livesLeft, run.distancePercent, run.weapon,
                                          run.nextLevelUnlocked, run.starsCollected, run.noExtraLifeBonus,
                                          run.designer);
    };
    routes.saveGame = [](Routes::RETURN_SCENE_ID returnTo) { return SaveGameScene::createScene(returnTo); };
    routes.loadGame = [] { return LoadGameScene::createScene(); };
    routes.linkDevices = [] { return LinkDeviceScene::createScene(); };
    routes.consent = [](Routes::RETURN_SCENE_ID returnTo) { return ConsentForm::createScene(returnTo); };
    RunRecord::install(RunReport::getInstance());
}

DesignerOptions SceneRoutes::installedDesigner() {
    return designerOptions;
}

void SceneRoutes::bootIntoGame(int level, int ship) {
    Routes& routes = Routes::installed();
    // As from ship selection, so that a game recorded on the way in from the menus replays the
    // same when played again straight after the boot.
    routes.afterBootFadeSeconds = ShipSelectionLayer::fadeSeconds;
    // Level and ship are captured by value because the factory runs long after this call has
    // returned. The recording session is told before the game scene is built.
    routes.afterBoot = [level, ship] {
        ReplaySession::getInstance()->gameStarting();
        return Routes::make(Routes::installed().game, level, static_cast<WeaponType>(ship));
    };
}

engine::Scene* SceneRoutes::nextAfterBoot(const Routes::Factory& menuFactory,
                                          const Routes::Factory& privacyFactory) {
    // With no stored setting the default is false, so a first start leads to the privacy notice.
    const bool accepted = engine::Settings::getInstance()->getBoolForKey("privacy", false);
    return Routes::make(accepted ? menuFactory : privacyFactory);
}

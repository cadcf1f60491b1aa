#include "src/app/SceneRoutes.h"

#include "engine/platform/Settings.h"
#include "src/data/Config.h"
#include "src/game/GameScene.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/PrivacyScene.h"

SceneRoutes* SceneRoutes::getInstance() {
    static SceneRoutes* instance = new SceneRoutes();
    return instance;
}

SceneRoutes::SceneRoutes() {
    installDefaults();
}

void SceneRoutes::installDefaults() {
    menu = [] { return MenuLayer::createScene(); };
    privacy = [] { return PrivacyScene::createScene(); };
    game = [](int level, int weapon) {
        Config::getInstance()->currentLevel = level;
        return GameScene::createScene(static_cast<WeaponType>(weapon));
    };
}

void SceneRoutes::resetForTests() {
    installDefaults();
}

engine::Scene* SceneRoutes::nextAfterBoot(const Factory& menuFactory, const Factory& privacyFactory) {
    const bool accepted = engine::Settings::getInstance()->getBoolForKey("privacy", false);
    const Factory& chosen = accepted ? menuFactory : privacyFactory;
    return chosen ? chosen() : nullptr;
}

engine::Scene* SceneRoutes::nextAfterBoot() const {
    return nextAfterBoot(menu, privacy);
}

#pragma once

#include <functional>

namespace engine {
class Scene;
}

/// Where the app goes from the boot scene and from the command line. Each route is a scene
/// factory; the scene issues that are still to come install theirs (MenuLayer::createScene,
/// PrivacyScene::createScene, the game scene), and until then an interim scene that shows the
/// target's name stands in for the menu and the privacy notice.
class SceneRoutes {
public:
    using Factory = std::function<engine::Scene*()>;
    /// A game of level `level` (index in the level file) flown by ship `weapon` (a `WeaponType`).
    using GameFactory = std::function<engine::Scene*(int level, int weapon)>;

    static SceneRoutes* getInstance();

    /// The scene that follows the boot: the main menu once the privacy notice has been accepted
    /// (setting "privacy" true, read now), the privacy notice otherwise.
    static engine::Scene* nextAfterBoot(const Factory& menu, const Factory& privacy);
    /// nextAfterBoot with the installed routes.
    engine::Scene* nextAfterBoot() const;

    Factory menu;
    Factory privacy;
    /// Sets Config's currentLevel and makes the game scene; empty, the command line cannot start a game.
    GameFactory game;

    /// The shipped routes again.
    void resetForTests();

private:
    SceneRoutes();
    void installDefaults();
};

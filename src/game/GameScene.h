#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/KeyCode.h"
#include "engine/ui/Widget.h"
#include "src/common/DesignerOptions.h"
#include "src/data/LevelWalker.h"
#include "src/game/GameTables.h"
#include "src/game/PlayField.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace engine {
class Event;
class EventCustom;
class LabelAtlas;
class ParticleSystem;
class PhysicsContact;
class Scene;
class Sprite;
namespace ui {
class Panel;
}
} // namespace engine

namespace zelnarok::fbs {
struct Timeline;
}

class Bonus;
class Breakable;
class Countdown;
class Ship;

/// One level being played: the ship and its steering, the timeline that releases the breakables,
/// collisions, turbo and scoring, the HUD with the pause and continue menus, and both ends of a
/// level. What it shares with the practice (the field, steering, contact rules, turbo, shake,
/// respawn) is its `PlayField`; the rest is split over three sources: GameScenePlayback.cpp (set-up,
/// the level's actions, both ends of a level), GameSceneCombat.cpp (what hits mean: score, pickups,
/// the ship's fate, the settlement of a run) and GameSceneHud.cpp (HUD, pause and continue menus,
/// the run report).
class GameScene : public PlayField {
public:
    enum MENU_ITEM_ID { SOUND = 0, MUSIC = 1, SWIPE = 2, RESUME = 3, TRY_AGAIN = 4, CONTINUE = 6, QUIT = 7 };

    static constexpr int tagPauseButton = 100;
    static constexpr int tagPauseMenu = 101;
    static constexpr int tagExtraMenu = 112;
    static constexpr int tagGameOverLabel = 113;
    static constexpr int continuePrice = 20;
    /// Heights, of the visible height, of the toasts in play (under the HUD) and over the pause
    /// and continue menus (below their buttons).
    static constexpr float toastHeightInPlay = 0.8f;
    static constexpr float toastHeightInMenus = 0.15f;

    /// The action playback starts at when it is to start at `first`: the loops, skips and
    /// variable draws before it are played (into `walker`'s variables and loops, drawing from the
    /// shared generator), the breakables and waits are not. `first` past a skip's target gives
    /// where that skip lands.
    int fastForward(int first);

    /// A scene with a gravity-free physics world holding one GameScene; null when it cannot be built.
    static engine::Scene* createScene(WeaponType weapon, const DesignerOptions& designer = {});
    static GameScene* create(WeaponType weapon, const DesignerOptions& designer = {});
    /// Drops the back-key listener when the scene never entered the stage (or never left it).
    ~GameScene() override;

    using engine::Layer::init;
    /// False only when the layer itself cannot be set up.
    virtual bool init(WeaponType weapon, const DesignerOptions& designer = {});

    // --- set-up, steering and playback ----------------------------------------------------------
    void newGame(WeaponType weapon);
    void onAction();
    void executeAction(const zelnarok::fbs::Action* action);
    void populateUfo(const zelnarok::fbs::Action* action);
    void onEndAction();
    void showLevelCompleted();
    void showEnd();
    void onGameComplete(engine::EventCustom* event);
    void onGameBoss(engine::EventCustom* event);
    void onEndStart(float dt);
    void onEndResume(float dt);

    // --- combat ------------------------------------------------------------------------------------
    bool hitUfo(Breakable* breakable, int damage) override;
    void hitShip() override;
    void updateScore();
    void onShipExplosed(float dt);
    void gameOver();

    // --- HUD and menus -----------------------------------------------------------------------------
    void createHUD(WeaponType weapon);
    void createPauseButton();
    void addMenuItem(engine::Node* parent, const engine::Size& size, const engine::Vec2& position, int id,
                     const std::string& image, const engine::Vec2& imagePosition, float imageScale,
                     const std::string& label, float labelScale);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onPauseTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    /// The player was taken away (SceneRecipes::eventInterrupted): the pause menu opens as the
    /// pause button opens it, where the button would. True when it opened.
    bool onInterrupted();
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    void tooglePauseGame();
    void pauseGame();
    void resumeGame();
    static bool isPauseable(int tag);
    void showPauseMenu();
    void hidePauseMenu();
    void updateSwipeSpeed();
    void updateSwipeSpeedLabel();
    void showExtraMenu();
    void hideExtraMenu();
    void onCountdown(engine::EventCustom* event);
    /// `format` with its one "%d" replaced by `value`; a format holding any other conversion is
    /// returned as it is ("%%" reads as "%"), so a bad text table cannot make it read stray memory.
    static std::string formatSpeed(const std::string& format, int value);

    /// What the designer asked of this run; handed on with its result.
    DesignerOptions designer;
    /// Index into the level's actions of the action being played.
    int current_action = 0;
    int score = 0;
    int lives = 3;
    int maxLives = 3;
    int starsCollected = 0;
    int starBalance = 0;
    bool musicPlaying = false;
    bool extraLifeUsed = false;
    engine::LabelAtlas* scoreLabel = nullptr;
    engine::LabelAtlas* starsLabel = nullptr;
    Countdown* countdown = nullptr;
    bool paused = false;
    /// The boss fell while the last ship was going down, so the game was not completed then.
    bool bossFellUnseen = false;
    bool nextLevelUnlocked = false;
    engine::ui::Panel* pauseMenu = nullptr;
    engine::ui::Panel* extraMenu = nullptr;
    std::array<engine::Sprite*, 3> lifeIcons{};
    /// Held so that the destructor can always unregister it.
    engine::RefPtr<engine::EventListenerKeyboard> keyboardListener;
    /// The level's variables and open loops.
    LevelWalker walker;
    engine::LabelAtlas* soundLabel = nullptr;
    engine::LabelAtlas* musicLabel = nullptr;
    engine::LabelAtlas* swipeLabel = nullptr;

private:
    /// One pass of the playback loop shared by the level and its epilogue; `epilogue` selects the
    /// end test against the length of the actions and the callback of a non-zero wait.
    void playActions(bool epilogue);
    void levelEnd();
    void runDelayThen(float seconds, bool epilogue);
    void startContinue();
    void onTurboOver() override;
    /// Stars count for the run, 500 points go to the score, a shield unlocks its achievement.
    void onPickup(BonusType type) override;
    /// Mirrors the run into the app's run report as it goes, and its settlement at the end.
    void reportProgress() const;
    void reportRun(int finalScore, int distancePercent, bool progressSaved) const;
    void reportAchievement(const std::string& achievement) const;
    void unlockAchievement(const char* achievement) const;

    bool runSettled = false;
};

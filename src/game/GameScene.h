#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/KeyCode.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"
#include "src/game/GameTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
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

/// Index into the level's actions of the action being played.
extern int current_action;

/// Seconds between automatic shots, by `WeaponType`.
inline constexpr std::array<float, 4> fireIntervals{0.2f, 0.5f, 0.5f, 0.7f};
/// Steering factor, by the setting "swipe" (0, 1 or 2).
inline constexpr std::array<float, 3> swipeSpeeds{0.002f, 0.003f, 0.004f};

/// The integer hash behind the screen shake; the result lies in (-1, 1].
float noise(int x, int y);

/// One level being played: the ship and its steering, the timeline that releases the breakables,
/// collisions, turbo and scoring, the HUD with the pause and continue menus, and both ends of a
/// level. The class is split over three sources: playback, combat, HUD and menus.
class GameScene : public engine::Layer {
public:
    enum MENU_ITEM_ID { SOUND = 0, MUSIC = 1, SWIPE = 2, RESUME = 3, TRY_AGAIN = 4, CONTINUE = 6, QUIT = 7 };

    static constexpr int tagHitZone = 1;
    static constexpr int tagEndZone = 2;
    static constexpr int tagPauseButton = 100;
    static constexpr int tagPauseMenu = 101;
    static constexpr int tagExtraMenu = 112;
    static constexpr int tagGameOverLabel = 113;
    static constexpr int continuePrice = 20;

    /// Designer runs: the ship cannot be hit, and the run saves, submits and unlocks nothing.
    /// Holds for every game started while it is set.
    static inline bool invulnerable = false;
    /// Designer runs: playback starts at this action, the control actions before it replayed.
    static inline int firstAction = 0;
    /// The action playback starts at when it is to start at `first`: the loops, skips and
    /// variable draws before it are played (into `variables` and the loop stacks, drawing from the
    /// shared generator), the breakables and waits are not. `first` past a skip's target gives
    /// where that skip lands.
    int fastForward(int first);

    /// A scene with a gravity-free physics world holding one GameScene; null when it cannot be built.
    static engine::Scene* createScene(WeaponType weapon);
    static GameScene* create(WeaponType weapon);
    /// Drops the back-key listener when the scene never entered the stage (or never left it).
    ~GameScene() override;

    using engine::Layer::init;
    /// False only when the layer itself cannot be set up.
    virtual bool init(WeaponType weapon);

    // --- set-up, steering and playback ----------------------------------------------------------
    void newGame(WeaponType weapon);
    void onAction();
    void executeAction(const zelnarok::fbs::Action* action);
    void populateUfo(const zelnarok::fbs::Action* action);
    void onEndAction();
    void autofire(float dt);
    void createHitZone();
    void createEndZone();
    void showLevelCompleted();
    void showEnd();
    void onGameComplete(engine::EventCustom* event);
    void onGameBoss(engine::EventCustom* event);
    void onEndStart(float dt);
    void onEndResume(float dt);
    /// Moves the ship by a touch's movement `delta` (points), within [minShipX, maxShipX].
    void steerShip(const engine::Vec2& delta);

    // --- combat ------------------------------------------------------------------------------------
    bool onContactBegin(engine::PhysicsContact& contact);
    bool hitUfo(Breakable* breakable, int damage);
    void hitBonus(Bonus* bonus, engine::Node* other);
    void hitShip();
    void explodeBomb(const engine::Vec2& position);
    void turbo();
    void showTurboCombo();
    void onTurboEnd(float dt);
    void updateScore();
    void onShakeScreen(float dt);
    void onShipExplosed(float dt);
    void onRes(float dt);
    void gameOver();
    /// The rating word of a combo count at turbo end: "" up to 10, then GOOD, NICE, GREAT, PERFECT.
    static const char* comboRating(int count);

    // --- HUD and menus -----------------------------------------------------------------------------
    void createHUD(WeaponType weapon);
    void createPauseButton();
    void addMenuItem(engine::Node* parent, const engine::Size& size, const engine::Vec2& position, int id,
                     const std::string& image, const engine::Vec2& imagePosition, float imageScale,
                     const std::string& label, float labelScale);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onPauseTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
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

    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    int score = 0;
    int lives = 3;
    int maxLives = 3;
    int starsCollected = 0;
    int starBalance = 0;
    int turboCount = 0;
    float minShipX = 0.0f;
    float maxShipX = 0.0f;
    bool musicPlaying = false;
    bool extraLifeUsed = false;
    engine::LabelAtlas* comboLabel = nullptr;
    engine::LabelAtlas* scoreLabel = nullptr;
    engine::LabelAtlas* starsLabel = nullptr;
    Ship* ship = nullptr;
    Countdown* countdown = nullptr;
    engine::ParticleSystem* galaxy = nullptr;
    bool paused = false;
    bool shipDown = false;
    /// The boss fell while the last ship was going down, so the game was not completed then.
    bool bossFellUnseen = false;
    bool nextLevelUnlocked = false;
    float fireInterval = 0.0f;
    engine::ui::Panel* pauseMenu = nullptr;
    engine::ui::Panel* extraMenu = nullptr;
    std::array<engine::Sprite*, 3> lifeIcons{};
    /// Held so that the destructor can always unregister it.
    engine::RefPtr<engine::EventListenerKeyboard> keyboardListener;
    std::map<std::string, int> variables;
    std::deque<unsigned int> loopStarts;
    std::deque<unsigned int> loopCounts;
    std::deque<unsigned int> loopPasses;
    int comboCount = 0;
    engine::LabelAtlas* soundLabel = nullptr;
    engine::LabelAtlas* musicLabel = nullptr;
    engine::LabelAtlas* swipeLabel = nullptr;
    float swipeSpeed = 0.0f;

private:
    /// One pass of the playback loop shared by the level and its epilogue; `epilogue` selects the
    /// end test against the length of the actions and the callback of a non-zero wait.
    void playActions(bool epilogue);
    void levelEnd();
    void missileHit(engine::Node* missile, engine::Node* other);
    void runDelayThen(float seconds, bool epilogue);
    void startShake();
    void scheduleAutofire(float firstDelay);
    void showRating();
    void startContinue();
    /// Mirrors the run into the app's run report as it goes, and its settlement at the end.
    void reportProgress() const;
    void reportRun(int finalScore, int distancePercent, bool progressSaved) const;
    void reportAchievement(const std::string& achievement) const;
    void unlockAchievement(const char* achievement) const;

    bool runSettled = false;
};

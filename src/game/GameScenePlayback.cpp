// The game scene, part one of three: set-up, the playback of the level's actions and both ends of
// a level (its completion and the epilogue after the boss). What hits mean is in
// GameSceneCombat.cpp, the HUD and the menus in GameSceneHud.cpp.
#include "src/game/GameScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/audio/Audio.h"
#include "engine/base/Create.h"
#include "engine/base/Random.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "src/data/Config.h"
#include "src/data/LevelActions.h"
#include "src/data/LevelLimits.h"
#include "src/data/LevelWalker.h"
#include "src/data/SoundModule.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Breakable.h"
#include "src/game/GameSupport.h"
#include "src/game/Ship.h"
#include "src/common/RunRecord.h"
#include "src/common/SceneRecipes.h"

#include <cmath>

namespace {

constexpr float levelCompletedSeconds = 8.0f;

/// The run got through its level: the end of a normal level, or the epilogue after the boss.
void recordWin() {
    if (GameRecord* game = RunRecord::game()) {
        game->won = true;
    }
}
constexpr float endStartSeconds = 1.0f;
constexpr float endResumeSeconds = 10.0f;
constexpr float firstShotSeconds = 1.0f;
constexpr int tagPlayback = 120;

engine::EventDispatcher* dispatcher() {
    return engine::Director::getInstance()->getEventDispatcher();
}

// Tells playActions which actions count towards the limit on releases in one frame.
bool isRelease(const zelnarok::fbs::Action* action) {
    return action && isReleaseAction(action->type());
}

float waitOf(const zelnarok::fbs::Timeline* timeline, int index) {
    const auto* actions = timeline ? timeline->actions() : nullptr;
    // A missing list or an index outside it gives no wait, so callers may ask about the position
    // just past the last action. The negative test has to precede the cast to an unsigned type,
    // where -1 would turn into a huge index.
    if (!actions || index < 0 || static_cast<flatbuffers::uoffset_t>(index) >= actions->size()) {
        return 0.0f;
    }
    return actions->Get(static_cast<flatbuffers::uoffset_t>(index))->wait();
}

} // namespace

engine::Scene* GameScene::createScene(WeaponType weapon, const DesignerOptions& designer) {
    // The scene made here carries the physics world that worldOf later looks up to halt and
    // restart the stepping.
    return SceneRecipes::sceneWithWorld(create(weapon, designer));
}

GameScene* GameScene::create(WeaponType weapon, const DesignerOptions& designer) {
    return engine::createObject<GameScene>(weapon, designer);
}

GameScene::~GameScene() {
    // The fixed-priority listener is not bound to the node, so it would outlive it and call into
    // a destroyed scene.
    if (keyboardListener) {
        // The exit callback set in newGame removes the listener as well; this covers a scene that
        // is destroyed without that callback having run.
        dispatcher()->removeEventListener(keyboardListener.get());
    }
}

bool GameScene::init(WeaponType weapon, const DesignerOptions& options) {
    designer = options;
    extraLifeUsed = false;
    score = 0;
    // The continue menu compares this balance with the price.
    starBalance = Config::getInstance()->getSrats();
    starsCollected = 0;
    turboCount = 0;
    comboCount = 0;
    paused = false;
    shipDown = false;
    bossFellUnseen = false;
    nextLevelUnlocked = false;
    // Must be set before createHUD, which draws one icon per life.
    lives = 3;
    maxLives = 3;

    updateSwipeSpeed();
    setTimeScale(1.0f);

    measureField();
    // Null means not built yet: the show functions create the menus on first use, and the touch
    // and key handlers test extraMenu before asking whether it is visible.
    pauseMenu = nullptr;
    extraMenu = nullptr;

    if (!engine::Layer::init()) {
        return false;
    }
    createPauseButton();
    createHUD(weapon);

    galaxy = SceneRecipes::createGalaxyBackground();
    if (galaxy) {
        addChild(galaxy, 0);
    }
    newGame(weapon);
    musicPlaying = SoundModule::playMusic("sounds/soundtrack.wav", true);
    return true;
}

void GameScene::newGame(WeaponType weapon) {
    createComboLabel(10);
    scoreLabel = SceneRecipes::createBitmapLabel("0");
    if (scoreLabel) {
        scoreLabel->setScale(1.3f);
        scoreLabel->setAnchorPoint({0.5f, 0.5f});
        scoreLabel->setNormalizedPosition({0.5f, 0.98f});
        addChild(scoreLabel, 12);
    }
    createHitZone();
    createEndZone();

    // Opens the record for this run. It has to come before the uses of RunRecord::game() below,
    // which fill in the entry started here.
    if (RunRecord* record = RunRecord::installed()) {
        record->recordGame(Config::getInstance()->currentLevel, zelnarok::fbs::EnumNameWeaponType(weapon));
    }
    addShip(weapon);

    // A designer run may start in the middle of the level. Zero or a negative value means the
    // beginning.
    current_action = designer.firstAction > 0 ? fastForward(designer.firstAction) : 0;
    if (GameRecord* game = RunRecord::game()) {
        game->invulnerable = designer.invulnerable;
    }
    // An action's wait is the time before it, so the first action is scheduled with its own wait
    // rather than played at once.
    runDelayThen(waitOf(TimelineLoader::getInstance()->getTimeline(), current_action), false);

    startAutofire(weapon, firstShotSeconds);
    listenToPlay();

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        onKeyReleased(key, event);
    };
    dispatcher()->addEventListenerWithFixedPriority(keyboardListener.get(), -1);

    // Leaving the scene stops the music here, whichever way the run ended, so no exit path has to
    // do it itself.
    setOnExitCallback([this] {
        engine::Audio::getInstance()->stopBackgroundMusic();
        if (keyboardListener) {
            dispatcher()->removeEventListener(keyboardListener.get());
        }
    });

    // These listeners are tied to the scene node, so they go when it goes and are held while it is
    // paused. That is why showExtraMenu has to bring them back before the countdown runs out.
    dispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create("EventCountdown",
                                            [this](engine::EventCustom* e) { onCountdown(e); }),
        this);
    dispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create("EventGameComplete",
                                            [this](engine::EventCustom* e) { onGameComplete(e); }),
        this);
    dispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create("EventGameBoss",
                                            [this](engine::EventCustom* e) { onGameBoss(e); }),
        this);
    dispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create(SceneRecipes::eventInterrupted,
                                            [this](engine::EventCustom* e) {
                                                // The sender may pass a bool to learn whether the
                                                // game paused itself. It is left untouched when the
                                                // game was already stopped, and an event without
                                                // user data is accepted.
                                                if (onInterrupted() && e->getUserData()) {
                                                    *static_cast<bool*>(e->getUserData()) = true;
                                                }
                                            }),
        this);
    reportProgress();
}

// --- playback ----------------------------------------------------------------------------------

void GameScene::runDelayThen(float seconds, bool epilogue) {
    // Playback is a chain: one delay is followed by a burst of actions, which sets up the next
    // delay. It runs as an action of the scene, so pausing the scene holds the level where it is.
    auto* step = engine::Sequence::create(engine::DelayTime::create(seconds),
                                          engine::CallFunc::create([this, epilogue] {
                                              if (epilogue) {
                                                  onEndAction();
                                              } else {
                                                  onAction();
                                              }
                                          }));
    if (step) {
        step->setTag(tagPlayback);
        runAction(step);
    }
}

void GameScene::onAction() {
    // A continued run that has lost its last ship plays nothing more.
    if (shipDown && extraLifeUsed) {
        // Returning without a new delay breaks the chain, so the level stays where it is while the
        // explosion leads on to gameOver.
        return;
    }
    playActions(false);
}

void GameScene::onEndAction() {
    playActions(true);
}

void GameScene::playActions(bool epilogue) {
    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    if (!timeline) {
        return;
    }
    const auto* actions = timeline->actions();
    const int count = actions ? static_cast<int>(actions->size()) : 0;
    // With an end index of 40 and 45 actions, normal play covers 0 to 39 and the epilogue 40 to
    // 44.
    const int end = epilogue ? count : timeline->end_index();
    // The epilogue of a level without one ends at once.
    if (epilogue && current_action >= count) {
        recordWin();
        gameOver();
        return;
    }
    // Nested loops around zero waits can ask for millions of actions at once (255 passes per
    // level of nesting); past this many in one go the rest follows frame by frame, so a level file
    // can slow its own playback but never stall the game.
    constexpr int actionsAtOnce = 10000;
    // Each release builds a breakable; a burst of thousands at one moment would take seconds of
    // one frame, so past releasesPerFrame the burst goes on at the next frame.
    int released = 0;
    for (int played = 1;; ++played) {
        // The position is tested on each pass because control actions such as loops can move it;
        // an index outside the list plays nothing.
        if (current_action >= 0 && current_action < count) {
            const zelnarok::fbs::Action* action = actions->Get(static_cast<flatbuffers::uoffset_t>(current_action));
            released += isRelease(action) ? 1 : 0;
            executeAction(action);
        }
        ++current_action;
        // Reaching the end of the list ends the level too, whatever end_index says.
        if (current_action >= end || current_action >= count) {
            break;
        }
        const float wait = waitOf(timeline, current_action);
        // If actions 5, 6 and 7 have waits of 0, 0 and 1.5, a call at 5 plays 5 and 6 together and
        // schedules 7 in 1.5 seconds. When a limit cuts a burst short the wait is 0, and the rest
        // follows through a delay of no length.
        if (wait != 0.0f || played >= actionsAtOnce || released >= levellimits::releasesPerFrame) {
            runDelayThen(wait, epilogue);
            return;
        }
    }
    if (epilogue) {
        recordWin();
        gameOver();
    } else {
        levelEnd();
    }
}

void GameScene::levelEnd() {
    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    if (timeline && timeline->boss_level()) {
        // On a boss level the end of the list decides nothing: the fall of the boss sends
        // EventGameComplete, and the epilogue leads to gameOver.
        return;
    }
    Config* config = Config::getInstance();
    // A designer run unlocks nothing, so it has no unlock to tell of (nor a rating to ask for).
    nextLevelUnlocked = !designer.invulnerable && config->getLe(config->currentLevel + 1);
    if (!designer.invulnerable) {
        // Changes the config in memory; gameOver does the writing when it settles the run.
        config->updateLe(config->currentLevel + 1, 0);
    }
    recordWin();
    turbo();
    engine::Audio::getInstance()->stopBackgroundMusic();
    showLevelCompleted();
    // Leaves the label and its music eight seconds before the results. If the run is settled
    // earlier by another path, the late call returns at once.
    runAction(engine::Sequence::create(engine::DelayTime::create(levelCompletedSeconds),
                                       engine::CallFunc::create([this] { gameOver(); })));
}

namespace {

/// The game's draw for a RandomVariable of `count` values: the shared generator's 31 bits scaled
/// in single precision.
int drawFromShared(int count) {
    // Dropping the lowest bit leaves 31 bits, which the next line divides by 2 to the power of 31.
    // A draw of 1073741824, half the range, with a count of 6 gives 3.
    const uint32_t r = engine::Random::shared().next() >> 1;
    return static_cast<int>(static_cast<float>(r) * (1.0f / 2147483648.0f) * static_cast<float>(count));
}

} // namespace

void GameScene::executeAction(const zelnarok::fbs::Action* action) {
    // The walker has to see the control actions too, since it keeps the level's state between
    // calls. Just the steps it reports as releases put something on the field.
    if (action && walker.play(*action, current_action, drawFromShared).kind == LevelStep::Kind::Release) {
        populateUfo(action);
    }
}

int GameScene::fastForward(int first) {
    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    const auto* actions = timeline ? timeline->actions() : nullptr;
    const int count = actions ? static_cast<int>(actions->size()) : 0;
    current_action = 0;
    // Stops at the end of the list if the requested start lies beyond it. The index then equals
    // the count, its wait is 0, and the first playback call finds nothing to play and ends the
    // level.
    while (current_action >= 0 && current_action < first && current_action < count) {
        // The control actions play; what they would release does not.
        walker.play(*actions->Get(static_cast<flatbuffers::uoffset_t>(current_action)), current_action,
                    drawFromShared);
        ++current_action;
    }
    return current_action;
}

void GameScene::populateUfo(const zelnarok::fbs::Action* action) {
    Breakable* breakable =
        Breakable::create(action->breakable(), action->health(), action->bonus(), ship, action->color());
    if (!breakable) {
        return;
    }
    // Set right after creation, while current_action still points at the releasing action;
    // playActions moves it on as soon as this returns.
    breakable->releasedBy = current_action;
    addChild(breakable, 1);
    // A delayed start leaves the breakable in the scene already, and it is handed its action once
    // the delay is over.
    if (action->start_delay() != 0.0f) {
        breakable->delayAction(action->start_delay(), action);
    } else {
        breakable->startAction(action);
    }
}

void GameScene::showLevelCompleted() {
    SoundModule::playMusic("sounds/level_complete.wav", false);
    if (engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("LEVEL COMPLETED")) {
        label->setScale(2.0f);
        label->setAnchorPoint({0.5f, 0.5f});
        label->setNormalizedPosition({0.5f, 0.75f});
        addChild(label, 12);
        label->runAction(engine::RepeatForever::create(engine::Blink::create(1.0f, 3)));
    }
}

void GameScene::showEnd() {
    if (engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("THE END")) {
        // Starts at nothing, so the first pass grows the text to 3.0 in 0.4 seconds. From then on
        // the endless repeat swings it between 3.0 and 3.2.
        label->setScale(0.0f);
        label->setAnchorPoint({0.5f, 0.5f});
        label->setNormalizedPosition({0.5f, 0.75f});
        addChild(label, 12);
        label->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::ScaleTo::create(0.4f, 3.0f), engine::ScaleTo::create(0.4f, 3.2f))));
    }
}

// --- end of the game -----------------------------------------------------------------------------

void GameScene::onGameComplete(engine::EventCustom*) {
    if (ship) {
        // The ship is taken out of action for the slowed moment after the boss falls; onEndStart
        // activates it again.
        ship->deactivate();
    }
    setTimeScale(0.5f);
    // No ship, or a weapon missing from the table, leaves info null and skips the achievement.
    if (const gametables::WeaponInfo* info = ship ? gametables::weaponInfo(ship->weapon) : nullptr) {
        unlockAchievement(info->achievement);
    }
    // First link of the ending: one scheduled second to onEndStart, ten more to onEndResume, then
    // the epilogue.
    scheduleOnce([this](float dt) { onEndStart(dt); }, "onEndStart", endStartSeconds);
}

void GameScene::onEndStart(float) {
    engine::Audio::getInstance()->stopBackgroundMusic();
    SoundModule::playMusic("sounds/level_complete.wav", false);
    if (ship) {
        ship->activate();
    }
    turbo();
    scheduleOnce([this](float dt) { onEndResume(dt); }, "onEndResume", endResumeSeconds);
}

void GameScene::onEndResume(float) {
    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    // Playback of a boss level may have halted at the boss, short of the end index, so the
    // position is set to the epilogue's first action by hand.
    current_action = timeline ? timeline->end_index() : 0;
    showEnd();
    // Plays that first action without its wait. If the level has no epilogue, this call records
    // the win and settles the run at once, which is why the closing label is put up beforehand.
    onEndAction();
}

void GameScene::onGameBoss(engine::EventCustom*) {
    engine::Audio::getInstance()->stopBackgroundMusic();
    // The result is kept so that a pause during the boss fight resumes this track instead of
    // starting the soundtrack.
    musicPlaying = SoundModule::playMusic("sounds/boss.wav", true);
}

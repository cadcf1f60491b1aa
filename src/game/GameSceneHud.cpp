// The game scene, part three of three: the HUD, the pause button and menu, the back key, the
// continue menu and the run record the app reads.
#include "src/game/GameScene.h"

#include "engine/actions/ActionManager.h"
#include "engine/audio/Audio.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Scale9Sprite.h"
#include "plugins/shell/PlatformShell.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/SoundModule.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Countdown.h"
#include "src/game/Ship.h"
#include "src/common/Routes.h"
#include "src/common/RunRecord.h"
#include "src/common/SceneRecipes.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t speedTextLimit = 1023;
constexpr float quitFadeSeconds = 0.5f;

engine::Settings* settings() {
    return engine::Settings::getInstance();
}

const char* text(const char* key) {
    return LocalizedStrings::getInstance()->get(key);
}

// The label, the speed lookup and the menu's cycling all read the setting through here, so they
// agree on the stored value and on the default of 0.
int swipeSetting() {
    return settings()->getIntegerForKey("swipe", 0, 0, 2);
}

engine::PhysicsWorld* worldOf(const engine::Node* node) {
    // A node that is not in a scene yet has no world, so callers must test for null before
    // switching the stepping.
    engine::Scene* scene = node->getScene();
    return scene ? engine::PhysicsWorld::of(scene) : nullptr;
}

/// A bitmap-font label anchored at `anchor`, at the normalised `position` of `parent`.
engine::LabelAtlas* addLabel(engine::Node* parent, const std::string& content, float scale,
                             const engine::Vec2& anchor, const engine::Vec2& position, int z = 0) {
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(content);
    if (label) {
        label->setScale(scale);
        label->setAnchorPoint(anchor);
        label->setNormalizedPosition(position);
        parent->addChild(label, z);
    }
    // Null when the label could not be made. In that case nothing was added to the parent, and
    // callers that keep the pointer test it before each later setString.
    return label;
}

engine::Sprite* addSprite(engine::Node* parent, const char* frame, float scale, const engine::Vec2& anchor,
                          const engine::Vec2& position, int z = 0) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frame);
    if (sprite) {
        sprite->setScale(scale);
        sprite->setAnchorPoint(anchor);
        sprite->setNormalizedPosition(position);
        parent->addChild(sprite, z);
    }
    return sprite;
}

// The tag matters beyond lookup: isPauseable knows the menus by it. The panel is centred on its
// parent, so with visibleSize it covers the screen, and opacity sets how much of the stopped game
// shows through.
engine::ui::Panel* makeSolidPanel(const engine::Size& size, uint8_t opacity, int tag) {
    engine::ui::Panel* panel = engine::ui::Panel::create();
    panel->setBackgroundColor(engine::Color3B::black());
    panel->setBackgroundColorOpacity(opacity);
    panel->setTag(tag);
    panel->setContentSize(size);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setNormalizedPosition({0.5f, 0.5f});
    return panel;
}

constexpr engine::Vec2 middleLeft{0.0f, 0.5f};
constexpr engine::Vec2 centre{0.5f, 0.5f};

} // namespace

// --- HUD -----------------------------------------------------------------------------------------

void GameScene::createHUD(WeaponType weapon) {
    // In play the bottom is the ship's and the top the HUD's: toasts stand in the upper field,
    // under the HUD and clear of the ship.
    SceneRecipes::addToastPlace(this, {0.5f, toastHeightInPlay});
    addSprite(this, "star.png", 0.5f, middleLeft, {0.0f, 0.98f}, 12);
    starsLabel = addLabel(this, std::to_string(starsCollected), 1.3f, middleLeft, {0.07f, 0.98f}, 12);
    const gametables::WeaponInfo* info = gametables::weaponInfo(weapon);
    // A weapon without an entry in the table falls back to the first weapon's picture, so the life
    // icons can still be drawn.
    const char* icon = (info ? *info : gametables::weapons[0]).shipImage;
    // Bounded by both the lives and the number of slots. Icons sit 0.06 of the width apart, at 0,
    // 0.06 and 0.12 for three lives, and hitShip removes them from the right. Layer 12 puts them
    // above the breakables on 1 and under the menus on 13.
    for (int i = 0; i < lives && i < static_cast<int>(lifeIcons.size()); ++i) {
        lifeIcons[static_cast<size_t>(i)] =
            addSprite(this, icon, 0.5f, middleLeft, {0.06f * static_cast<float>(i), 0.94f}, 12);
    }
}

void GameScene::createPauseButton() {
    engine::ui::Panel* button = engine::ui::Panel::create();
    const engine::Size size{visibleSize.width * 0.15f, visibleSize.height * 0.084375f};
    button->setContentSize(size);
    button->setAnchorPoint({1.0f, 1.0f});
    button->setNormalizedPosition({1.0f, 1.0f});
    button->setTouchEnabled(true);
    button->setOpacity(150);
    // Lets the frame and the pause picture take on the button's opacity of 150; without it the
    // children would be drawn at full strength.
    button->setCascadeOpacityEnabled(true);
    // Both tooglePauseGame, which hides and shows the button, and isPauseable, which leaves it out
    // of the pausing, find it by this tag.
    button->setTag(tagPauseButton);
    button->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
        onPauseTouchEvent(sender, type);
    });
    if (engine::ui::Scale9Sprite* frame = engine::ui::Scale9Sprite::create(SceneRecipes::panelFrame)) {
        frame->setContentSize(size);
        frame->setNormalizedPosition(centre);
        button->addChild(frame);
    }
    addSprite(button, "pause.png", 1.0f, centre, centre);
    addChild(button, 12);
}

void GameScene::addMenuItem(engine::Node* parent, const engine::Size& size, const engine::Vec2& position,
                            int id, const std::string& image, const engine::Vec2& imagePosition,
                            float imageScale, const std::string& label, float labelScale) {
    SceneRecipes::MenuItem item = SceneRecipes::buildMenuItem(
        size, position, id, image, imagePosition, imageScale, label, labelScale,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
    if (!item.panel) {
        return;
    }
    // Keeps the labels whose text changes while the menu is open. The callers pass a blank for
    // these three, and the real text is filled in here from the stored setting. The ids are also
    // the tags that onTouchEvent switches on.
    if (item.label) {
        if (id == SOUND) {
            soundLabel = item.label;
            SceneRecipes::updateBoolState(soundLabel, "sound", "on", "off");
        } else if (id == MUSIC) {
            musicLabel = item.label;
            SceneRecipes::updateBoolState(musicLabel, "music", "on", "off");
        } else if (id == SWIPE) {
            swipeLabel = item.label;
            updateSwipeSpeedLabel();
        }
    }
    parent->addChild(item.panel, 0);
}

// --- touches and keys ----------------------------------------------------------------------------

void GameScene::onPauseTouchEvent(engine::Ref*, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::Ended || shipDown) {
        return;
    }
    // The continue menu stops the game without setting paused, so its visibility needs a test of
    // its own. Toggling under it would open the pause menu on top of the countdown.
    if (extraMenu && extraMenu->isVisible()) {
        return;
    }
    tooglePauseGame();
}

bool GameScene::onInterrupted() {
    // tooglePauseGame switches both ways, so without this test an interruption during a pause
    // would start the game again. The result is true just when this call did the pausing.
    if (paused || shipDown) {
        return false;
    }
    if (extraMenu && extraMenu->isVisible()) {
        return false;
    }
    tooglePauseGame();
    return true;
}

void GameScene::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key != engine::KeyCode::Back || shipDown) {
        return;
    }
    if (extraMenu && extraMenu->isVisible()) {
        return;
    }
    // The same key opens and closes the pause menu, since the toggle goes by the paused flag.
    tooglePauseGame();
}

void GameScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    // Acts when the finger lifts, so one tap counts once although the listener is also told of the
    // other touch phases.
    if (type != engine::ui::Widget::TouchEventType::Ended || shipDown) {
        return;
    }
    auto* widget = dynamic_cast<engine::Node*>(sender);
    if (!widget) {
        return;
    }
    switch (widget->getTag()) {
    case SOUND:
        settings()->setBoolForKey("sound", !settings()->getBoolForKey("sound", true));
        settings()->flush();
        SceneRecipes::updateBoolState(soundLabel, "sound", "on", "off");
        break;
    case MUSIC:
        // Stores the choice and nothing more. The music is already held by the pause, and
        // resumeGame reads the setting to decide whether to bring it back.
        settings()->setBoolForKey("music", !settings()->getBoolForKey("music", true));
        settings()->flush();
        SceneRecipes::updateBoolState(musicLabel, "music", "on", "off");
        break;
    case SWIPE: {
        const int value = swipeSetting();
        // Steps through 0, 1, 2 and back to 0. The label and the speed in use are refreshed right
        // after, so the new value applies when play resumes.
        settings()->setIntegerForKey("swipe", value <= 1 ? value + 1 : 0);
        settings()->flush();
        updateSwipeSpeedLabel();
        updateSwipeSpeed();
        break;
    }
    case RESUME:
        tooglePauseGame();
        break;
    case TRY_AGAIN:
        // Stops the ticking before the run is settled, so the countdown does not go on through the
        // fade to the results.
        if (countdown) {
            countdown->stopTick();
        }
        gameOver();
        break;
    case CONTINUE:
        startContinue();
        break;
    case QUIT: {
        // The scheduler belongs to the director and outlives this scene, so a slowed time scale
        // would carry over into the menu. Quitting does not pass through gameOver: the run's stars
        // and score are not settled.
        engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        Routes::go(Routes::make(Routes::installed().menu), quitFadeSeconds);
        break;
    }
    default:
        break;
    }
}

// --- pause ---------------------------------------------------------------------------------------

bool GameScene::isPauseable(int tag) {
    // The pause button and both menus must go on answering touches while the rest of the scene
    // stands still.
    return tag != tagPauseButton && tag != tagPauseMenu && tag != tagExtraMenu;
}

void GameScene::tooglePauseGame() {
    engine::Node* button = getChildByTag(tagPauseButton);
    // pause() and resume() act on the scene node itself, its timers, actions and listeners, while
    // pauseGame and resumeGame handle the children, the ship, the music and the physics. Both
    // halves are needed in both directions, and the flag flips last because the branches are
    // chosen by its old value.
    if (paused) {
        resume();
        resumeGame();
        hidePauseMenu();
        if (button) {
            button->setVisible(true);
        }
    } else {
        if (button) {
            button->setVisible(false);
        }
        pause();
        pauseGame();
        showPauseMenu();
    }
    paused = !paused;
}

void GameScene::pauseGame() {
    engine::Audio::getInstance()->pauseBackgroundMusic();
    // Walks the direct children, which is where the breakables, labels and background are added.
    // The ship has its own call below.
    for (engine::Node* child : getChildren()) {
        if (isPauseable(child->getTag())) {
            child->pause();
        }
    }
    if (ship) {
        ship->pauseShip();
    }
    if (engine::PhysicsWorld* world = worldOf(this)) {
        // Pausing nodes does not stop the physics step, so bodies would go on moving and colliding
        // behind the menu unless the world is halted too.
        world->setStepping(false);
    }
}

void GameScene::resumeGame() {
    // Read afresh, because the player may have switched the music in the menu that is now closing.
    // With a track already started it goes on from where it was held; otherwise the soundtrack is
    // started now and the result kept for the next pause.
    if (settings()->getBoolForKey("music", true)) {
        if (musicPlaying) {
            engine::Audio::getInstance()->resumeBackgroundMusic();
        } else {
            musicPlaying = SoundModule::playMusic("sounds/soundtrack.wav", true);
        }
    }
    for (engine::Node* child : getChildren()) {
        if (isPauseable(child->getTag())) {
            child->resume();
        }
    }
    if (ship) {
        ship->resumeShip();
    }
    if (engine::PhysicsWorld* world = worldOf(this)) {
        world->setStepping(true);
    }
}

void GameScene::showPauseMenu() {
    // The menu is built on first use and afterwards just hidden and shown, so the kept label
    // pointers stay valid and still show the latest settings.
    if (pauseMenu) {
        pauseMenu->setVisible(true);
        return;
    }
    pauseMenu = makeSolidPanel(visibleSize, 230, tagPauseMenu);
    // Over the menus the free room is at the bottom, below their last button.
    SceneRecipes::addToastPlace(pauseMenu, {0.5f, toastHeightInMenus});
    addLabel(pauseMenu, text("paused"), 2.0f, centre, {0.5f, 0.85f});

    // Items are 0.08 of the height tall and their centres lie 0.1 apart, from RESUME at 0.7 down
    // to QUIT at 0.3, which leaves a gap of 0.02 between neighbours.
    const engine::Size itemSize{visibleSize.width * 0.7f, visibleSize.height * 0.08f};
    addMenuItem(pauseMenu, itemSize, {0.5f, 0.6f}, SOUND, "sound.png", {0.11f, 0.5f}, 2.0f, " ", 1.0f);
    addMenuItem(pauseMenu, itemSize, {0.5f, 0.5f}, MUSIC, "music.png", {0.11f, 0.5f}, 2.0f, " ", 1.0f);
    addMenuItem(pauseMenu, itemSize, {0.5f, 0.4f}, SWIPE, "ship.png", {0.11f, 0.5f}, 0.7f, " ", 1.0f);

    const std::pair<int, const char*> buttons[] = {{QUIT, "quit"}, {RESUME, "resume"}};
    for (const auto& [id, key] : buttons) {
        engine::ui::Panel* button = engine::ui::Panel::create();
        button->setContentSize(itemSize);
        button->setAnchorPoint(centre);
        button->setNormalizedPosition({0.5f, id == QUIT ? 0.3f : 0.7f});
        button->setTouchEnabled(true);
        button->setTag(id);
        button->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onTouchEvent(sender, type);
        });
        if (engine::ui::Scale9Sprite* frame = engine::ui::Scale9Sprite::create(SceneRecipes::panelFrame)) {
            frame->setContentSize(itemSize);
            frame->setNormalizedPosition(centre);
            button->addChild(frame);
        }
        addLabel(button, text(key), 1.0f, centre, centre);
        pauseMenu->addChild(button);
    }
    // Layer 13 lies above the HUD and the score on 12, so the panel covers them.
    addChild(pauseMenu, 13);
}

void GameScene::hidePauseMenu() {
    if (pauseMenu) {
        pauseMenu->setVisible(false);
    }
}

void GameScene::hideExtraMenu() {
    if (extraMenu) {
        extraMenu->setVisible(false);
    }
}

// --- swipe speed ---------------------------------------------------------------------------------

std::string GameScene::formatSpeed(const std::string& format, int value) {
    // Fills in the translated text by hand instead of passing it to a printf-style call, where an
    // unexpected conversion would read arguments that are not there. With value 2, "Speed %d
    // (100%%)" becomes "Speed 2 (100%)".
    std::string out;
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A percent sign at the very end has no partner and reads as '\0' here. That matches
        // neither case below, so the text is returned unformatted, as it is for "%s" or a second
        // "%d".
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == '%') {
            out += '%';
        } else if (next == 'd' && conversions == 0) {
            out += std::to_string(value);
            ++conversions;
        } else {
            // Anything but the one integer conversion: the text is shown as it stands.
            out = format;
            break;
        }
        // Skips the character after the percent sign; the loop's own step then moves past the
        // pair.
        ++i;
    }
    if (out.size() > speedTextLimit) {
        out.resize(speedTextLimit);
    }
    return out;
}

void GameScene::updateSwipeSpeedLabel() {
    if (swipeLabel) {
        // Stored values 0 to 2 are shown to the player as 1 to 3.
        swipeLabel->setString(formatSpeed(text("speed"), swipeSetting() + 1));
    }
}

void GameScene::updateSwipeSpeed() {
    const int setting = swipeSetting();
    // The index is checked against the table even though the setting is read with limits, so a
    // value outside it selects the first speed instead of reading past the end.
    swipeSpeed = swipeSpeeds[setting >= 0 && setting < static_cast<int>(swipeSpeeds.size()) ? setting : 0];
}

// --- continue ------------------------------------------------------------------------------------

void GameScene::showExtraMenu() {
    if (extraMenu) {
        extraMenu->setVisible(true);
    } else {
        extraMenu = makeSolidPanel(visibleSize, 190, tagExtraMenu);
        SceneRecipes::addToastPlace(extraMenu, {0.5f, toastHeightInMenus});
        addSprite(extraMenu, "star.png", 1.1f, centre, {0.4f, 0.9f});
        addLabel(extraMenu, std::to_string(Config::getInstance()->getSrats()), 3.0f, middleLeft,
                 {0.5f, 0.9f});
        addLabel(extraMenu, text("continue?"), 3.0f, centre, {0.5f, 0.8f});
    }
    // The countdown is made anew whenever the menu opens, because startContinue removes the old
    // one from the panel. Its end arrives as EventCountdown and settles the run.
    countdown = Countdown::create();
    if (countdown) {
        countdown->setNormalizedPosition({0.5f, 0.65f});
        extraMenu->addChild(countdown);
    }
    // A menu without a parent has just been built, so its two items are added and it joins the
    // scene once. On a later opening they are already there.
    if (!extraMenu->getParent()) {
        const engine::Size itemSize{visibleSize.width * 0.7f, visibleSize.height * 0.12f};
        addMenuItem(extraMenu, itemSize, {0.5f, 0.5f}, CONTINUE, "star.png", {0.6f, 0.5f}, 0.5f,
                    std::to_string(continuePrice), 1.5f);
        addMenuItem(extraMenu, itemSize, {0.5f, 0.35f}, TRY_AGAIN, "", {0.5f, 0.5f}, 1.0f, text("tryagain"),
                    1.5f);
        addChild(extraMenu, 13);
    }
    // A continue the stars do not pay for looks out of reach; a tap still says why.
    SceneRecipes::showAvailable(extraMenu->getChildByTag(CONTINUE), starBalance >= continuePrice);

    // Only the scene's own listeners come back: its timers and actions stay paused.
    resume();
    // These two calls must come after resume(), which would otherwise undo them. The listeners
    // have to be live because EventCountdown is received by this scene, while a running playback
    // action would release breakables behind the menu.
    engine::Director::getInstance()->getScheduler()->pauseTarget(this);
    engine::Director::getInstance()->getActionManager()->pauseTarget(this);
}

void GameScene::startContinue() {
    if (starBalance < continuePrice) {
        plugins::PlatformShell::showToast(text("not_enough_stars"));
        return;
    }
    // From here on the next lost last ship goes straight to gameOver, the bonus of 5000 is
    // forfeited and the record shows the run as continued.
    extraLifeUsed = true;
    if (countdown) {
        // Stopped and removed before play resumes; a countdown left running would still reach its
        // end and settle the continued run.
        countdown->stopTick();
        countdown->removeFromParent(true);
        countdown = nullptr;
    }
    // The price is booked as a negative change and written at once, so the stars stay spent even
    // if the player quits the run afterwards.
    Config::getInstance()->updateX(static_cast<int16_t>(-continuePrice));
    Config::getInstance()->saveFbs();
    hideExtraMenu();
    resume();
    resumeGame();
    // Takes away the GAME OVER label that hitShip added; the scene finds it by tag, as no pointer
    // to it was kept.
    removeChildByTag(tagGameOverLabel, true);
    reportProgress();
    // Calls the respawn directly, without the one second that hitShip leaves. It comes before the
    // event below, whose handler works on the ship.
    onRes(0.0f);
    // A boss level halts its playback at the boss, so with the boss gone nothing could end the
    // continued run: it goes on to the game-complete sequence.
    if (bossFellUnseen) {
        bossFellUnseen = false;
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameComplete");
    }
}

void GameScene::onCountdown(engine::EventCustom*) {
    // May arrive alongside a tap on the give-up button; gameOver itself lets the first caller
    // settle the run and ignores the rest.
    gameOver();
}

// --- run report ----------------------------------------------------------------------------------

void GameScene::reportProgress() const {
    GameRecord* game = RunRecord::game();
    if (!game) {
        return;
    }
    game->score = score;
    game->lives = lives;
    game->stars = starsCollected;
    game->continued = extraLifeUsed;
    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    const int endIndex = timeline ? timeline->end_index() : 0;
    // The same sum as in gameOver: 45 of 180 actions gives 25, and a missing timeline gives 100.
    // Loops in the level can move the index back, so the figure may fall as well as rise.
    game->distance =
        current_action < endIndex
            ? static_cast<int>(static_cast<float>(current_action) / static_cast<float>(endIndex) * 100.0f)
            : 100;
}

void GameScene::reportRun(int finalScore, int distancePercent, bool progressSaved) const {
    // The running values go in first; the distance is then overwritten with the figure that the
    // results screen gets, so the record and the screen agree.
    reportProgress();
    if (GameRecord* game = RunRecord::game()) {
        game->finalScore = finalScore;
        game->distance = distancePercent;
        game->progressSaved = progressSaved;
    }
}

void GameScene::reportAchievement(const std::string& achievement) const {
    // The game asks the service again each time (a second shield hit, a second duck); the run
    // unlocked each achievement once.
    GameRecord* game = RunRecord::game();
    if (game && std::find(game->achievements.begin(), game->achievements.end(), achievement) ==
                    game->achievements.end()) {
        game->achievements.push_back(achievement);
    }
}

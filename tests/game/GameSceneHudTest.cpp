/*
 * Drives a running game scene with taps, back-key presses and stepped time, and checks the score
 * display, the pause menu, the continue menu and the ways out of the scene. The level played is
 * one very long wait, so nothing is released while the menus are in use. Starting a scene fills
 * `game`, which the tap and loss helpers then go through, so the start has to come first. Results
 * are read from the scene's fields, the recorded audio calls, the settings and the layer that runs
 * afterwards. Settings outlive a scene, so a test can start a second one to see what it makes of
 * them.
 */
#include "tests/game/GameSceneTestFixture.h"

#include "engine/events/EventDispatcher.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Toast.h"
#include "src/common/SceneRecipes.h"
#include "src/game/Countdown.h"
#include "src/scenes/GameOverScene.h"
#include "src/scenes/MenuLayer.h"

#include <filesystem>

using namespace gamescenetest;

namespace {

// The helpers that use ASSERT_ return void because a fatal assertion can leave just a void
// function. Such a failure ends the helper but not the test that called it, which goes on with its
// next line.
class GameSceneHudTest : public GameSceneTest {
protected:
    // The 1000 s wait outlasts the steps of these tests, so no release and no level end gets in
    // the way. The scene pointer is handed back so that the caller can assert that the start
    // worked.
    GameScene* startIdle() {
        GameScene* scene = start({noop(1000.0f)}, 1);
        frames(1);
        return scene;
    }

    /// A tap at the centre of `node`, then one frame.
    void tapOn(const engine::Node* node) {
        ASSERT_NE(node, nullptr);
        const engine::Size size = node->getContentSize();
        // The point is given in the node's own coordinates, so half its size is its centre
        // wherever the node stands: (40.5, 40.5) for the 81 by 81 pause button.
        harness.tap(node->convertToWorldSpace({size.width / 2.0f, size.height / 2.0f}));
        frames(1);
    }
    // The pause menu is null until the game has been paused for the first time, hence the check
    // before its items are looked up by tag.
    void tapPauseItem(int id) {
        ASSERT_NE(game->pauseMenu, nullptr);
        tapOn(game->pauseMenu->getChildByTag(id));
    }
    // With no spare ship left, a hit starts the last explosion, and the continue menu is open by
    // the end of the 2.1 s. The countdown to the results is then running, so a test that steps on
    // for long enough leaves the scene.
    void loseLastShip() {
        game->lives = 0;
        game->hitShip();
        step(2.1);
        ASSERT_NE(game->extraMenu, nullptr);
    }
    // The physics world is reached through the scene that holds the layer, so its state is checked
    // apart from the layer's own isPaused().
    bool worldStepping() const { return engine::PhysicsWorld::of(game->getScene())->isStepping(); }
    // Counts the recorded calls of one kind, so an expected 1 also catches a call that was made
    // twice.
    int musicCalls(engine::RecordingAudioEngine::Op op) const {
        return static_cast<int>(audio.getCalls(op).size());
    }
};

using Op = engine::RecordingAudioEngine::Op;

TEST_F(GameSceneHudTest, HudShowsStarsSpareShipsAndScore) {
    ASSERT_NE(start({noop(1000.0f)}, 1, false, WeaponType::Tank), nullptr);
    EXPECT_EQ(game->starsLabel->getString(), "0");
    EXPECT_EQ(game->scoreLabel->getString(), "0");
    // The icons stand in a row at normalised x 0, 0.06 and 0.12.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(game->lifeIcons[i], nullptr);
        EXPECT_FLOAT_EQ(game->lifeIcons[i]->getNormalizedPosition().x, 0.06f * static_cast<float>(i));
    }
    engine::Node* button = game->getChildByTag(GameScene::tagPauseButton);
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->getContentSize().width, 81.0f);
    EXPECT_FLOAT_EQ(button->getContentSize().height, 81.0f);
}

// A pause reaches the layer, the ship, the physics world and the music, while the menu itself
// stays unpaused so that its items can still be tapped. Resuming undoes each of these and hides
// the menu without deleting it.
TEST_F(GameSceneHudTest, PauseButtonFreezesTheGameAndResumeBringsItBack) {
    ASSERT_NE(startIdle(), nullptr);
    tapOn(game->getChildByTag(GameScene::tagPauseButton));
    ASSERT_TRUE(game->paused);
    EXPECT_TRUE(game->isPaused());
    EXPECT_TRUE(game->ship->isPaused());
    EXPECT_FALSE(game->getChildByTag(GameScene::tagPauseButton)->isVisible());
    EXPECT_TRUE(game->pauseMenu->isVisible());
    EXPECT_FALSE(game->pauseMenu->isPaused());
    EXPECT_FALSE(worldStepping());
    EXPECT_EQ(musicCalls(Op::PauseMusic), 1);
    EXPECT_NE(labelWithText("PAUSED"), nullptr);

    tapPauseItem(GameScene::RESUME);
    EXPECT_FALSE(game->paused);
    EXPECT_FALSE(game->isPaused());
    EXPECT_FALSE(game->ship->isPaused());
    EXPECT_FALSE(game->pauseMenu->isVisible());
    EXPECT_TRUE(game->getChildByTag(GameScene::tagPauseButton)->isVisible());
    EXPECT_TRUE(worldStepping());
    EXPECT_EQ(musicCalls(Op::ResumeMusic), 1);

    // The back key toggles too, and the menu is built only once.
    engine::ui::Panel* menu = game->pauseMenu;
    harness.key(engine::KeyCode::Back);
    frames(1);
    EXPECT_TRUE(game->paused);
    EXPECT_EQ(game->pauseMenu, menu);
    harness.key(engine::KeyCode::Back);
    frames(1);
    EXPECT_FALSE(game->paused);
}

TEST_F(GameSceneHudTest, TakenAwayTheLevelPausesAsThePauseButtonDoesAndItsMusicWaitsForTheResume) {
    ASSERT_NE(startIdle(), nullptr);
    // The music has to be playing here, or the silence checked after the interruption would prove
    // nothing.
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    // The reply tells whether the pause menu opened: the app records that pause as input.
    auto interrupt = [this] {
        // The event carries a pointer to this flag. It starts as false, so it stays false when no
        // handler opens the menu.
        bool paused = false;
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(SceneRecipes::eventInterrupted,
                                                                                   &paused);
        frames(1);
        return paused;
    };
    EXPECT_TRUE(interrupt());
    ASSERT_TRUE(game->paused);
    ASSERT_NE(game->pauseMenu, nullptr);
    EXPECT_TRUE(game->pauseMenu->isVisible());
    EXPECT_FALSE(game->getChildByTag(GameScene::tagPauseButton)->isVisible());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // A second one leaves it paused (it is no toggle), and the sound coming back plays nothing.
    EXPECT_FALSE(interrupt());
    EXPECT_TRUE(game->paused);
    // Music that the pause menu has stopped must not come back with the rest of the sound; it
    // waits for the back key below to resume the game.
    audio.pauseAll();
    audio.resumeAll();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    harness.key(engine::KeyCode::Back);
    frames(1);
    EXPECT_FALSE(game->paused);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());

    // From the last explosion through the continue menu the pause button does nothing: nor does this.
    game->lives = 0;
    game->hitShip();
    step(0.5);
    // At 0.5 s the explosion is still under way and the continue menu is not open yet.
    EXPECT_FALSE(interrupt());
    EXPECT_FALSE(game->paused);
}

// The setting is an index from 0 to 2. The label shows it plus one, and the speed is 0.002 plus
// 0.001 for each step. Three taps go from 0 to 1, to 2 and back to 0.
TEST_F(GameSceneHudTest, SwipeItemCyclesTheSpeedSteps) {
    ASSERT_NE(startIdle(), nullptr);
    harness.key(engine::KeyCode::Back);
    frames(1);
    ASSERT_NE(game->swipeLabel, nullptr);
    EXPECT_EQ(game->swipeLabel->getString(), "Swipe speed 1");
    const std::pair<const char*, float> expected[] = {
        {"Swipe speed 2", 0.003f}, {"Swipe speed 3", 0.004f}, {"Swipe speed 1", 0.002f}};
    for (const auto& [label, speed] : expected) {
        tapPauseItem(GameScene::SWIPE);
        EXPECT_EQ(game->swipeLabel->getString(), label);
        EXPECT_FLOAT_EQ(game->swipeSpeed, speed);
    }
    // The default of -1 tells a stored 0 from a key that was not written.
    EXPECT_EQ(engine::Settings::getInstance()->getIntegerForKey("swipe", -1), 0);
}

// A hand-edited store is brought into the setting's range when read: 2147483647 once overflowed
// the label's n + 1 when the pause menu opened.
TEST_F(GameSceneHudTest, AStoredSwipeOutsideItsRangeIsClamped) {
    struct Case {
        int stored;
        const char* label;
        float speed;
    };
    // Values above the range become 2 and values below it 0, so 7 gives the label's 3 and the
    // speed 0.004. The smallest int is written as a subtraction because 2147483648 alone does not
    // fit an int.
    for (const Case& c : {Case{2147483647, "Swipe speed 3", 0.004f}, Case{-2147483647 - 1, "Swipe speed 1", 0.002f},
                          Case{7, "Swipe speed 3", 0.004f}}) {
        SCOPED_TRACE(c.stored);
        // The value is stored before the start because swipeSpeed is checked straight after it,
        // before the pause menu is opened.
        engine::Settings::getInstance()->setIntegerForKey("swipe", c.stored);
        ASSERT_NE(startIdle(), nullptr);
        EXPECT_FLOAT_EQ(game->swipeSpeed, c.speed);
        harness.key(engine::KeyCode::Back);
        frames(1);
        ASSERT_NE(game->swipeLabel, nullptr);
        EXPECT_EQ(game->swipeLabel->getString(), c.label);
    }
}

TEST_F(GameSceneHudTest, SoundItemSwitchesTheSettingAndItsLabel) {
    ASSERT_NE(startIdle(), nullptr);
    harness.key(engine::KeyCode::Back);
    frames(1);
    EXPECT_EQ(game->soundLabel->getString(), "On");
    tapPauseItem(GameScene::SOUND);
    EXPECT_EQ(game->soundLabel->getString(), "Off");
    // With a default of true, the check fails if the tap wrote nothing.
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("sound", true));
    tapPauseItem(GameScene::SOUND);
    EXPECT_EQ(game->soundLabel->getString(), "On");
}

TEST_F(GameSceneHudTest, MusicSwitchedOffStaysPausedAndSwitchedOnStartsTheSoundtrack) {
    ASSERT_NE(startIdle(), nullptr);
    ASSERT_TRUE(game->musicPlaying);
    harness.key(engine::KeyCode::Back);
    frames(1);
    tapPauseItem(GameScene::MUSIC);
    EXPECT_EQ(game->musicLabel->getString(), "Off");
    tapPauseItem(GameScene::RESUME);
    EXPECT_FALSE(game->paused);
    // The pause had stopped the soundtrack, and leaving the menu with the setting off must not
    // bring it back.
    EXPECT_EQ(musicCalls(Op::ResumeMusic), 0);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());

    // A scene started with the music off has started none; switching it on starts the soundtrack.
    ASSERT_NE(startIdle(), nullptr);
    EXPECT_FALSE(game->musicPlaying);
    // Drops the calls recorded so far, so that the one PlayMusic found below comes from the two
    // taps.
    audio.clear();
    harness.key(engine::KeyCode::Back);
    frames(1);
    tapPauseItem(GameScene::MUSIC);
    tapPauseItem(GameScene::RESUME);
    const auto plays = audio.getCalls(Op::PlayMusic);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].path, "sounds/soundtrack.wav");
    EXPECT_TRUE(plays[0].loop);
    EXPECT_TRUE(game->musicPlaying);
}

TEST_F(GameSceneHudTest, PausingATurboFreezesItAndResumingContinuesWhereItWas) {
    ASSERT_NE(startIdle(), nullptr);
    // A turbo doubles the time scale and is counted in turboCount until it ends.
    game->turbo();
    step(0.25); // half a second of scheduler time: the shake and the climb are under way
    harness.key(engine::KeyCode::Back);
    frames(1);
    ASSERT_TRUE(game->paused);
    // Both are read after the pause has taken hold, in the middle of the shake and of the climb,
    // so they can be compared exactly later.
    const engine::Vec2 shakeOffset = game->getPosition();
    const float shipY = game->ship->getPositionY();
    // 20 s is far longer than the whole turbo: a timer that ran on through the pause would have
    // ended the shake and brought turboCount to 0.
    step(20.0);
    EXPECT_EQ(game->getPosition(), shakeOffset);
    EXPECT_EQ(game->ship->getPositionY(), shipY);
    EXPECT_TRUE(game->isScheduled("onShakeScreen"));
    EXPECT_EQ(game->turboCount, 1);
    EXPECT_NE(game->ship->turboEffect, nullptr);

    harness.key(engine::KeyCode::Back);
    // About 0.65 s of real time, or 1.3 s of scheduler time, have now been played, which is past
    // the end of the shake. The layer has to be back at exactly the origin, not at its last
    // offset.
    step(0.4);
    EXPECT_FALSE(game->isScheduled("onShakeScreen"));
    EXPECT_EQ(game->getPosition(), engine::Vec2(0.0f, 0.0f));
    EXPECT_GT(game->ship->getPositionY(), shipY);
    // 5 s of real time at double speed in all, less the 0.7 s already played.
    step(4.1);
    // 0.25 + 0.4 + 4.1 is about 4.75 s, still inside the turbo. The 0.4 s that follow carry it
    // past its end at 5 s.
    EXPECT_EQ(game->turboCount, 1);
    EXPECT_EQ(timeScale(), 2.0f);
    step(0.4);
    EXPECT_EQ(game->turboCount, 0);
    EXPECT_EQ(timeScale(), 1.0f);
}

TEST_F(GameSceneHudTest, BackKeyAndPauseButtonAreIgnoredFromTheLastExplosionThroughTheContinueMenu) {
    ASSERT_NE(startIdle(), nullptr);
    game->lives = 0;
    game->hitShip();
    step(0.5);
    harness.key(engine::KeyCode::Back);
    frames(1);
    EXPECT_FALSE(game->paused);
    // Together with the first 0.5 s this makes 2.1 s, the time after which the continue menu is
    // open.
    step(1.6);
    ASSERT_NE(game->extraMenu, nullptr);
    harness.key(engine::KeyCode::Back);
    frames(1);
    tapOn(game->getChildByTag(GameScene::tagPauseButton));
    EXPECT_FALSE(game->paused);
    // The menu is built by the first pause, so null shows that neither the key nor the button got
    // through.
    EXPECT_EQ(game->pauseMenu, nullptr);
}

TEST_F(GameSceneHudTest, ContinueDependsOnTheStarBalance) {
    // 19 is one star short of the price, and 25 leaves 5 once it is paid.
    for (int balance : {19, 25}) {
        SCOPED_TRACE(balance);
        Config::getInstance()->reopen();
        // The file goes before the load, so that the second pass does not read what the first one
        // saved. The balance is set after the load for the same reason: loaded values must not
        // replace it.
        std::filesystem::remove(Config::getInstance()->getFilePath());
        Config::getInstance()->loadFbs();
        Config::getInstance()->updateX(static_cast<int16_t>(balance));
        ASSERT_NE(startIdle(), nullptr);
        EXPECT_EQ(game->starBalance, balance);
        loseLastShip();
        EXPECT_NE(labelWithText(std::to_string(balance)), nullptr);
        const std::string path = Config::getInstance()->getFilePath();
        // Removed once the balance has been set, so that its presence after the tap shows whether
        // the tap saved anything.
        std::filesystem::remove(path);

        // Out of reach, the button's frame is greyed as a locked level's row is.
        engine::Node* button = game->extraMenu->getChildByTag(GameScene::CONTINUE);
        ASSERT_NE(button, nullptr);
        const engine::ui::Scale9Sprite* frame = nullptr;
        for (engine::Node* child : button->getChildren()) {
            // Keeps the first Scale9Sprite: a child of another type casts to null and the search
            // goes on, and once a frame is held later children leave it alone.
            frame = frame ? frame : dynamic_cast<engine::ui::Scale9Sprite*>(child);
        }
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getColor().r,
                  balance < GameScene::continuePrice ? SceneRecipes::unavailableFrameGrey : 255);

        tapOn(button);
        if (balance < GameScene::continuePrice) {
            EXPECT_EQ(engine::ui::Toast::currentText(), "Not enough stars: you need 20");
            EXPECT_FALSE(game->extraLifeUsed);
            EXPECT_NE(game->countdown, nullptr);
            EXPECT_FALSE(std::filesystem::exists(path));
            // Left alone, the countdown goes on to the results.
            step(10.8);
            EXPECT_EQ(runningLayer<GameOverScene>(), nullptr);
            step(0.8);
            EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
            continue;
        }
        EXPECT_TRUE(game->extraLifeUsed);
        EXPECT_EQ(Config::getInstance()->getSrats(), balance - 20);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(game->countdown, nullptr);
        EXPECT_FALSE(game->extraMenu->isVisible());
        EXPECT_EQ(game->getChildByTag(GameScene::tagGameOverLabel), nullptr);
        EXPECT_FALSE(engine::Director::getInstance()->getScheduler()->isTargetPaused(game));
        EXPECT_TRUE(worldStepping());
        EXPECT_GT(game->ship->getNumberOfRunningActions(), 0u);
        // The continue gives back the ship that was lost but no spare. starBalance keeps the 25 of
        // the start although the stored balance is now 5.
        EXPECT_EQ(game->lives, 0);
        EXPECT_EQ(game->starBalance, balance);

        // The continued run's next loss is final: straight to the results.
        step(2.5);
        game->hitShip();
        step(2.6);
        EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
        EXPECT_TRUE(RunReport::getInstance()->getGame()->continued);
    }
}

TEST_F(GameSceneHudTest, AToastInPlayLeavesTheShipAndTheHudFreeAndOverTheMenusTheirButtons) {
    // The app's content scale, so sprites and labels measure as on the phone.
    engine::Director::getInstance()->setContentScaleFactor(800.0f / 960.0f);
    const std::string message = "La progression ne peut pas être enregistrée pendant cette session";
    // Shows the toast, gives it one frame, then checks that it lies within the screen's height of
    // 960 and overlaps none of the nodes. World boxes are used because the nodes can have
    // different parents.
    auto shownOver = [&](const std::vector<engine::Node*>& nodes) {
        ASSERT_TRUE(engine::ui::Toast::show(message));
        frames(1);
        const engine::Rect toast = engine::ui::Toast::current()->getWorldBoundingBox();
        EXPECT_GE(toast.getMinY(), 0.0f);
        EXPECT_LE(toast.getMaxY(), 960.0f);
        for (engine::Node* node : nodes) {
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(toast.intersectsRect(node->getWorldBoundingBox()))
                << "the toast covers the node tagged " << node->getTag();
        }
    };
    ASSERT_NE(startIdle(), nullptr);
    std::vector<engine::Node*> hud{game->ship, game->getChildByTag(GameScene::tagPauseButton), game->scoreLabel,
                                   game->starsLabel};
    hud.insert(hud.end(), game->lifeIcons.begin(), game->lifeIcons.end());
    // The ship anywhere along its line.
    for (float x : {0.1f, 0.5f, 0.9f}) {
        SCOPED_TRACE(x);
        // On a width of 540 the ship stands at 54, 270 and 486.
        game->ship->setPositionX(540.0f * x);
        shownOver(hud);
    }

    // Over the menus: clear of everything they show (titles, balance, buttons, countdown).
    auto shownIn = [](engine::Node* menu) {
        std::vector<engine::Node*> shown;
        for (engine::Node* child : menu->getChildren()) {
            // The child with the toast's own place name is not something the menu shows, so an
            // overlap with it does not count.
            if (child->getName() != engine::ui::Toast::placeName) {
                shown.push_back(child);
            }
        }
        return shown;
    };
    game->tooglePauseGame();
    ASSERT_NE(game->pauseMenu, nullptr);
    // Guards against a short or empty list, with which shownOver would pass without comparing
    // much.
    EXPECT_GE(shownIn(game->pauseMenu).size(), 6u);
    shownOver(shownIn(game->pauseMenu));
    // The game has to run again here, since time stands still in a paused scene and the last
    // explosion would not reach the continue menu.
    game->tooglePauseGame();

    loseLastShip();
    EXPECT_GE(shownIn(game->extraMenu).size(), 6u);
    shownOver(shownIn(game->extraMenu));
}

TEST_F(GameSceneHudTest, TryAgainGoesToTheResults) {
    ASSERT_NE(startIdle(), nullptr);
    loseLastShip();
    tapOn(game->extraMenu->getChildByTag(GameScene::TRY_AGAIN));
    step(0.6);
    EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
}

TEST_F(GameSceneHudTest, QuitLeavesForTheMenuAtNormalSpeed) {
    ASSERT_NE(startIdle(), nullptr);
    game->turbo();
    harness.key(engine::KeyCode::Back);
    frames(1);
    tapPauseItem(GameScene::QUIT);
    // The turbo had set the scale to 2. Left there, it would make the menu run at double speed as
    // well.
    EXPECT_EQ(timeScale(), 1.0f);
    step(0.6);
    EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
}

TEST_F(GameSceneHudTest, TouchesOfOtherWidgetsOrPhasesDoNothing) {
    ASSERT_NE(startIdle(), nullptr);
    engine::Node* stranger = engine::Node::create();
    stranger->setTag(5);
    game->onTouchEvent(stranger, engine::ui::Widget::TouchEventType::Ended);
    engine::Node* resume = engine::Node::create();
    resume->setTag(GameScene::RESUME);
    game->onTouchEvent(resume, engine::ui::Widget::TouchEventType::Began);
    EXPECT_FALSE(game->paused);
    // Called directly, the RESUME item toggles, so in a running game it pauses. That gives the
    // test a visible effect to tell Ended from Began.
    game->onTouchEvent(resume, engine::ui::Widget::TouchEventType::Ended);
    EXPECT_TRUE(game->paused);
}

// A format is filled in when its one conversion is a plain %d, and %% then becomes a single
// percent sign. A second %d, a width, another conversion or a lone % at the end gives the text
// back unchanged.
TEST(GameSceneFormat, SpeedTextSubstitutesOnlyItsOneInteger) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"Swipe speed %d", "Swipe speed 2"},
        {"%d/3", "2/3"},
        {"100%% at %d", "100% at 2"},
        {"no number", "no number"},
        {"speed %s", "speed %s"},
        {"%d and %d", "%d and %d"},
        {"%5d", "%5d"},
        {"%n%d", "%n%d"},
        {"ends with %", "ends with %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameScene::formatSpeed(c.format, 2), c.expected) << c.format;
    }
    // The result is cut to 1023 characters, what a buffer of 1024 holds with its closing zero, so
    // the number at the end is lost.
    EXPECT_EQ(GameScene::formatSpeed(std::string(2000, 'x') + "%d", 1).size(), 1023u);
}

TEST(GameSceneTables, MenusAndThePauseButtonStayLiveWhilePaused) {
    for (int tag : {100, 101, 112}) {
        EXPECT_FALSE(GameScene::isPauseable(tag)) << tag;
    }
    // 113 lies directly after the exempt 112, so a check written as "112 and above" would fail
    // here.
    for (int tag : {-1, 0, 1, 4, 8, 16, 113}) {
        EXPECT_TRUE(GameScene::isPauseable(tag)) << tag;
    }
}

} // namespace

namespace {

TEST_F(GameSceneHudTest, ASceneThatNeverRanLeavesNoListenerBehind) {
    ASSERT_NE(startIdle(), nullptr);
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    const size_t before = dispatcher->getListenerCount();
    {
        // The reference ends with this block, and the listeners the scene registered when it was
        // created have to go with it.
        engine::RefPtr<GameScene> unused = GameScene::create(WeaponType::Tank);
        ASSERT_TRUE(unused);
        EXPECT_GT(dispatcher->getListenerCount(), before);
        frames(1);
    }
    frames(1);
    EXPECT_EQ(dispatcher->getListenerCount(), before);
    harness.key(engine::KeyCode::Back);
    frames(1);
    // The running scene must have kept its own listener, so the back key still pauses it.
    EXPECT_TRUE(game->paused);
}

} // namespace

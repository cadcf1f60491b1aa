// The practice run headless: its script, when things are released, the shield and the lost ship,
// turbo, the ship's bounds and the end that leads to the main menu.

#include "src/game/Tutorial.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Dialog.h"
#include "flatbuffers/flatbuffers.h"
#include "src/common/SceneRecipes.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/scenes/MenuLayer.h"
#include "tests/game/GameSceneTestFixture.h"

#include <algorithm>
#include <set>

namespace {

using namespace gamescenetest;
using testsupport::EngineHarness;
namespace fbs = zelnarok::fbs;

/// True when the running scene shows the main menu.
bool onMenu() {
    // Looks only at the scene's direct children. Without a running scene the loop goes over an
    // empty list and the answer is false.
    engine::Scene* scene = testsupport::EngineHarness::runningScene();
    for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
        if (dynamic_cast<MenuLayer*>(child)) {
            return true;
        }
    }
    return false;
}

class TutorialTest : public GameSceneTest {
protected:
    void SetUp() override { GameSceneTest::SetUp(); }
    void TearDown() override { GameSceneTest::TearDown(); }

    // Runs a practice scene and remembers its layer in practice, which released() and playFrom()
    // dereference, so it has to come first. It reports with EXPECT and an early return because
    // gtest's ASSERT macros need a function returning void. The layer is taken to be the scene's
    // first child.
    Tutorial* startPractice(WeaponType weapon = WeaponType::MachineGun) {
        engine::Scene* scene = Tutorial::createScene(weapon);
        EXPECT_NE(scene, nullptr);
        if (!scene) {
            return nullptr;
        }
        harness.run(scene);
        practice = dynamic_cast<Tutorial*>(scene->getChildren().front());
        return practice;
    }

    // Lists the breakables that are children of the practice right now, so those already removed
    // are not counted.
    std::vector<Breakable*> released() const {
        std::vector<Breakable*> found;
        for (engine::Node* child : practice->getChildren()) {
            if (auto* b = dynamic_cast<Breakable*>(child)) {
                found.push_back(b);
            }
        }
        return found;
    }
    /// Plays the script from `index` at once, as its delay would, and returns what that released.
    std::vector<Breakable*> playFrom(int index) {
        // The difference between two snapshots gives the new breakables. The pending playback
        // action is stopped first, or the script's old delay would still fire and play a further
        // action. onAction() releases the chosen action and those after it with no wait of their
        // own, then leaves actionIndex at the next one to play.
        const std::vector<Breakable*> before = released();
        practice->stopActionByTag(Tutorial::tagPlayback);
        practice->actionIndex = index;
        practice->onAction();
        std::vector<Breakable*> added;
        for (Breakable* b : released()) {
            if (std::find(before.begin(), before.end(), b) == before.end()) {
                added.push_back(b);
            }
        }
        return added;
    }

    // Not owned: it points into the scene the harness runs and is null until startPractice() has
    // succeeded.
    Tutorial* practice = nullptr;
};

TEST_F(TutorialTest, ScriptIsOneVerifiedTimelineOfSeventySixActions) {
    // The timeline read below is a view into these bytes, so they have to live as long as it is
    // used.
    const std::vector<uint8_t> bytes = Tutorial::build_timeline();
    // Checks the offsets before anything is read through them, with limits of 64 nested levels and
    // 1000000 tables. The null argument below means that no file identifier is expected.
    flatbuffers::Verifier verifier(bytes.data(), bytes.size(), 64, 1000000);
    ASSERT_TRUE(verifier.VerifyBuffer<fbs::Timeline>(nullptr));
    const fbs::Timeline* timeline = flatbuffers::GetRoot<fbs::Timeline>(bytes.data());
    ASSERT_NE(timeline->actions(), nullptr);
    ASSERT_EQ(timeline->actions()->size(), 76u);
    EXPECT_EQ(timeline->end_index(), 0);
    EXPECT_FALSE(timeline->boss_level());

    // What one action should hold. There is no toX because things fall straight down: fromX is
    // compared with both from_x and to_x.
    struct Row {
        int index;
        float wait;
        fbs::ActionType type;
        int breakable;
        fbs::BonusType bonus;
        fbs::ColorType color;
        float duration, fromX, fromY, toY;
    };
    using AT = fbs::ActionType;
    using BT = fbs::BonusType;
    using CT = fbs::ColorType;
    // Mostly the first and last action of each block, where a wrong count or a shifted block would
    // show. A Wait still carries the placement of the block before it: action 49 keeps the 0.9
    // that action 47 ended with, and 75 keeps the comets' 1.5 seconds.
    const Row rows[] = {
        {0, 2.0f, AT::Wait, 12, BT::None, CT::None, 3.0f, 0.1f, 1.1f, -0.1f},
        {1, 0.5f, AT::DropRandom, 0, BT::None, CT::White, 3.0f, 0.1f, 1.1f, -0.1f},
        {10, 0.5f, AT::DropRandom, 0, BT::None, CT::White, 3.0f, 0.1f, 1.1f, -0.1f},
        {11, 3.0f, AT::DropRandom, 0, BT::Turbo, CT::Rainbow, 3.0f, 0.1f, 1.1f, -0.1f},
        {12, 2.0f, AT::Wait, 12, BT::None, CT::None, 3.0f, 0.1f, 1.1f, -0.1f},
        {13, 0.3f, AT::DropRandom, 5, BT::None, CT::White, 2.0f, 0.1f, 1.1f, -0.1f},
        {42, 0.3f, AT::DropRandom, 5, BT::None, CT::White, 2.0f, 0.1f, 1.1f, -0.1f},
        {43, 4.0f, AT::Line, 0, BT::Star, CT::Rainbow, 3.0f, 0.1f, 1.1f, -0.1f},
        {47, 0.0f, AT::Line, 0, BT::Star, CT::Rainbow, 3.0f, 0.9f, 1.1f, -0.1f},
        {48, 4.0f, AT::DropRandom, 0, BT::Shield, CT::Rainbow, 3.0f, 0.9f, 1.1f, -0.1f},
        {49, 4.0f, AT::Wait, 12, BT::None, CT::None, 3.0f, 0.9f, 1.1f, -0.1f},
        {50, 0.4f, AT::DropRandom, 10, BT::None, CT::Orange, 1.5f, 0.9f, 1.0f, -0.5f},
        {55, 0.4f, AT::DropRandom, 10, BT::None, CT::Orange, 1.5f, 0.9f, 1.0f, -0.5f},
        {56, 0.0f, AT::DropRandom, 10, BT::None, CT::Orange, 1.5f, 0.9f, 1.0f, -0.5f},
        {74, 0.0f, AT::DropRandom, 10, BT::None, CT::Orange, 1.5f, 0.9f, 1.0f, -0.5f},
        {75, 5.0f, AT::Wait, 12, BT::None, CT::None, 1.5f, 0.9f, 1.0f, -0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const fbs::Action* a = timeline->actions()->Get(static_cast<flatbuffers::uoffset_t>(row.index));
        EXPECT_FLOAT_EQ(a->wait(), row.wait);
        EXPECT_EQ(a->type(), row.type);
        EXPECT_EQ(static_cast<int>(a->breakable()), row.breakable);
        EXPECT_EQ(a->bonus(), row.bonus);
        EXPECT_EQ(a->color(), row.color);
        EXPECT_FLOAT_EQ(a->duration(), row.duration);
        EXPECT_FLOAT_EQ(a->from_x(), row.fromX);
        EXPECT_FLOAT_EQ(a->to_x(), row.fromX);
        EXPECT_FLOAT_EQ(a->from_y(), row.fromY);
        EXPECT_FLOAT_EQ(a->to_y(), row.toY);
    }
    // Shared by every action.
    for (const fbs::Action* a : *timeline->actions()) {
        // health, keep_radius and the rest are compared on all 76 actions, not only on the rows
        // sampled above.
        EXPECT_EQ(a->health(), 1);
        EXPECT_TRUE(a->keep_radius());
        EXPECT_FLOAT_EQ(a->radius(), 1.0f);
        EXPECT_FLOAT_EQ(a->amplitude(), 0.3f);
        EXPECT_FLOAT_EQ(a->start_delay(), 0.0f);
        EXPECT_EQ(a->variable(), nullptr);
    }
    // Only the first action of each comet pair waits.
    for (int i = 55; i < 75; ++i) {
        // Odd actions wait 0.4 seconds and even ones 0, so 55 and 56 leave together, and so on up
        // to 73 and 74.
        EXPECT_FLOAT_EQ(timeline->actions()->Get(static_cast<flatbuffers::uoffset_t>(i))->wait(),
                        i % 2 == 1 ? 0.4f : 0.0f)
            << i;
    }
}

TEST_F(TutorialTest, FirstBreakableAfterTwoAndAHalfSecondsWithCaptionAndHint) {
    ASSERT_NE(startPractice(), nullptr);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_NE(EngineHarness::findByTag(Tutorial::tagPracticeLabel), nullptr);
    // Nothing of a real game: no score, pause button or life icons.
    EXPECT_EQ(EngineHarness::findByTag(GameScene::tagPauseButton), nullptr);
    EXPECT_EQ(labelWithText("0"), nullptr);
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/soundtrack.wav");
    EXPECT_TRUE(audio.isMusicLooping());

    // Action 0 waits 2 seconds and action 1 another 0.5, so the first breakable is due at 2.5. The
    // checks stand at 2.45 and 2.55.
    step(2.45);
    EXPECT_TRUE(released().empty());
    step(0.1);
    EXPECT_EQ(released().size(), 1u);
    // This brings the clock to 5.05 seconds with the hint still up; at 5.35 it must be gone and
    // its pointer cleared.
    step(2.5);
    EXPECT_NE(EngineHarness::findByTag(Tutorial::tagSwipeHint), nullptr);
    step(0.3);
    EXPECT_EQ(EngineHarness::findByTag(Tutorial::tagSwipeHint), nullptr);
    EXPECT_EQ(practice->swipeHintLabel, nullptr);
}

TEST_F(TutorialTest, StarRowAndCometPairsLeaveInOneStep) {
    ASSERT_NE(startPractice(), nullptr);
    // Calling the action directly skips its own 4 second wait. Actions 44 to 47 wait 0, so all
    // five leave in this one call, and the script halts at 48, which waits 4 seconds again.
    const std::vector<Breakable*> stars = playFrom(43);
    ASSERT_EQ(stars.size(), 5u);
    std::set<int> columns;
    for (Breakable* b : stars) {
        EXPECT_EQ(b->bonus, BonusType::Star);
        // Turns a position back into a column number. Columns are 108 wide, so x = 54 gives 0.5 -
        // 0.5 = 0 and x = 486 gives 4.5 - 0.5 = 4. The set drops duplicates, so two stars in one
        // column would leave it short.
        columns.insert(static_cast<int>(std::lround(b->getPositionX() / (540.0f * 0.2f) - 0.5f)));
    }
    EXPECT_EQ(columns, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(practice->actionIndex, 48);

    // Ten pairs, starting at 55, 57 and so on to 73. An actionIndex of pair + 2 shows that the
    // second comet was played in the same call and the next pair was not.
    for (int pair = 55; pair < 75; pair += 2) {
        SCOPED_TRACE(pair);
        const std::vector<Breakable*> comets = playFrom(pair);
        ASSERT_EQ(comets.size(), 2u);
        EXPECT_EQ(comets[0]->type, BreakableType::Comet);
        EXPECT_EQ(practice->actionIndex, pair + 2);
    }
    // A Wait releases nothing.
    EXPECT_TRUE(playFrom(49).empty());
}

TEST_F(TutorialTest, ShieldTakesOneHitThenTheShipReturnsAfterOneSchedulerSecond) {
    ASSERT_NE(startPractice(), nullptr);
    Ship* ship = practice->ship;
    ASSERT_NE(ship, nullptr);
    step(1.5);
    ship->addShield();
    // The shield absorbs this hit: it is lost, but the game's speed and the automatic fire stay as
    // they were.
    practice->hitShip();
    EXPECT_FALSE(ship->shielded);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(practice->isScheduled("autofire"));

    // Without a shield the ship is lost, and the time scale drops to 0.5.
    practice->hitShip();
    EXPECT_EQ(timeScale(), 0.5f);
    EXPECT_FALSE(practice->isScheduled("autofire"));
    // step() counts real seconds. One scheduler second at half speed lasts 2 of them, so at 1.9
    // the ship is still away and at 2.1 it is back, with normal speed and firing again.
    step(1.9);
    EXPECT_EQ(timeScale(), 0.5f);
    EXPECT_LT(ship->getOpacity(), 255);
    step(0.2);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(ship->getOpacity(), 255);
    EXPECT_TRUE(practice->isScheduled("autofire"));
    // No lives, no game over: the ship can be lost again and again.
    EXPECT_EQ(labelWithText("GAME OVER"), nullptr);
    practice->hitShip();
    step(2.1);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(runningLayer<Tutorial>(), practice);
}

TEST_F(TutorialTest, TurboPickupRunsTenSchedulerSeconds) {
    ASSERT_NE(startPractice(), nullptr);
    // The pickup is never added to a scene, so the RefPtr keeps it alive while hitBonus() is
    // called by hand in place of a real contact.
    engine::RefPtr<Bonus> turbo = Bonus::create(BonusType::Turbo);
    ASSERT_NE(turbo, nullptr);
    practice->hitBonus(turbo.get(), practice->ship);
    EXPECT_EQ(timeScale(), 2.0f);
    EXPECT_EQ(effectCount("sounds/turbo.wav"), 1);
    // Ten scheduler seconds at double speed are 5 real ones, hence the checks at 4.9 and 5.1.
    step(4.9);
    EXPECT_EQ(timeScale(), 2.0f);
    step(0.2);
    EXPECT_EQ(timeScale(), 1.0f);

    // Stars count nothing; a shield goes onto the ship.
    engine::RefPtr<Bonus> star = Bonus::create(BonusType::Star);
    engine::RefPtr<Bonus> shield = Bonus::create(BonusType::Shield);
    practice->hitBonus(star.get(), practice->ship);
    practice->hitBonus(shield.get(), practice->ship);
    EXPECT_EQ(effectCount("sounds/coin.wav"), 1);
    EXPECT_TRUE(practice->ship->shielded);
    EXPECT_TRUE(services->achievements.empty());
}

TEST_F(TutorialTest, SwipesStopAtTheBounds) {
    ASSERT_NE(startPractice(), nullptr);
    struct Case {
        engine::Vec2 drag;
        float expected;
    };
    // The drags are far longer than the field is wide, so the ship ends on its limits: 5 and 95
    // percent of 540, which is 27 and 513.
    const Case cases[] = {{{-5000.0f, 0.0f}, 540.0f * 0.05f}, {{5000.0f, 0.0f}, 540.0f * 0.95f}};
    for (const Case& c : cases) {
        const engine::Vec2 from{270.0f, 400.0f};
        // A frame runs after each touch event, so that pressing, moving and lifting are handled
        // one at a time, as with a real finger.
        harness.touchBegan(from);
        frames(1);
        harness.touchMoved(from + c.drag);
        frames(1);
        harness.touchEnded(from + c.drag);
        frames(1);
        EXPECT_FLOAT_EQ(practice->ship->getPositionX(), c.expected);
    }
    // A small drag moves by length x speed x width, as in a game.
    const float x = practice->ship->getPositionX();
    // The ship stands at the right limit of 513 after the last case, so this drag goes left, where
    // there is room to move.
    practice->steerShip({-10.0f, 0.0f});
    EXPECT_NEAR(practice->ship->getPositionX(), x - 10.0f * practice->swipeSpeed * 540.0f, 1e-3f);
}

TEST_F(TutorialTest, LastPairThenCompletedAfterFiveSecondsAndMenuAfterFourMore) {
    ASSERT_NE(startPractice(), nullptr);
    // An inactive ship keeps only contact bit 4. A hit would slow the time scale to 0.5 and push
    // back the moments checked below.
    practice->ship->deactivate();
    ASSERT_EQ(playFrom(73).size(), 2u);
    EXPECT_EQ(practice->actionIndex, 75);
    // Action 75 waits 5 seconds before the practice ends, so the message is missing at 4.9 and
    // there at 5.1.
    step(4.9);
    EXPECT_EQ(labelWithText("PRACTICE COMPLETED"), nullptr);
    step(0.2);
    ASSERT_NE(labelWithText("PRACTICE COMPLETED"), nullptr);
    EXPECT_FALSE(practice->practiceLabel->isVisible());
    // The closing turbo runs the scheduler at double speed.
    EXPECT_EQ(timeScale(), 2.0f);
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/level_complete.wav");
    EXPECT_FALSE(audio.isMusicLooping());
    // The back key asks before skipping and holds the practice meanwhile; a second one answers no
    // and the practice goes on where it was.
    harness.key(engine::KeyCode::Back);
    EXPECT_TRUE(practice->isPracticePaused());
    // Longer than the whole closing phase, so without the pause the menu would be up by now.
    step(10.0);
    EXPECT_FALSE(onMenu());
    harness.key(engine::KeyCode::Back);
    EXPECT_FALSE(practice->isPracticePaused());
    // The message had been up for 0.1 seconds before the pause, so this makes 3.9, and the next
    // step 4.2. The change of scene starts between them, at 4 seconds, and the 10 paused seconds
    // do not count.
    step(3.8);
    EXPECT_FALSE(onMenu());
    EXPECT_FALSE(engine::Director::getInstance()->isTransitionRunning());
    step(0.3);
    EXPECT_TRUE(engine::Director::getInstance()->isTransitionRunning());
    // The closing turbo's double speed must not carry over into the menu.
    EXPECT_EQ(timeScale(), 1.0f);
    step(0.6);
    EXPECT_TRUE(onMenu());
}

TEST_F(TutorialTest, TakenAwayThePracticeAsksItsQuestionOnce) {
    ASSERT_NE(startPractice(), nullptr);
    step(1.0);
    // The reply tells whether the question opened: the app records that pause as input.
    auto interrupt = [] {
        // The listener writes its answer through this pointer. It starts as false, so an event
        // that opens no question reads as false.
        bool paused = false;
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(SceneRecipes::eventInterrupted,
                                                                                   &paused);
        return paused;
    };
    EXPECT_TRUE(interrupt());
    EXPECT_TRUE(practice->isPracticePaused());
    EXPECT_NE(engine::ui::Dialog::find(Tutorial::skipDialogName), nullptr);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // The question is already open, so the second interruption opens no other and answers false,
    // while the practice stays paused.
    EXPECT_FALSE(interrupt());
    EXPECT_TRUE(practice->isPracticePaused());
    // The question's cancel (the back key) goes on with the practice.
    harness.key(engine::KeyCode::Back);
    EXPECT_FALSE(practice->isPracticePaused());
    EXPECT_EQ(engine::ui::Dialog::find(Tutorial::skipDialogName), nullptr);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
}

TEST_F(TutorialTest, PlaysToItsEndAndGoesToTheMenu) {
    ASSERT_NE(startPractice(), nullptr);
    bool completedShown = false;
    double seconds = 0.0;
    // Nobody steers, so the script runs by itself. The limit of 180 seconds turns a script that
    // gets stuck into a failed check instead of an endless loop.
    while (!onMenu() && seconds < 180.0) {
        step(0.5);
        seconds += 0.5;
        // The message stays up for about 4 seconds, so looking every half second cannot miss it.
        // The result is latched because the label is gone once the menu shows.
        completedShown = completedShown || labelWithText("PRACTICE COMPLETED") != nullptr;
    }
    EXPECT_TRUE(onMenu());
    EXPECT_TRUE(completedShown);
    EXPECT_EQ(timeScale(), 1.0f);
    // Nothing of the practice is stored.
    EXPECT_TRUE(services->scores.empty());
    EXPECT_EQ(Config::getInstance()->getSrats(), 0);
}

} // namespace

#include "engine/render/OffscreenRenderer.h"

#include <filesystem>

namespace {

TEST_F(TutorialTest, Screenshots) {
    engine::OffscreenRenderer offscreen{engine::Size{540, 960}};
    ASSERT_TRUE(offscreen.isValid());
    engine::Director::getInstance()->setRenderer(&offscreen);
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    // Adds the three channels, so a pixel counts as lit from an average of about 67 each: 70, 70,
    // 70 gives 210 and passes. The row is flipped as the renderer counts from the top.
    const auto lit = [&](const engine::Vec2& p) {
        const engine::Color4B c = offscreen.getPixel(static_cast<int>(p.x), static_cast<int>(960.0f - p.y));
        return c.r + c.g + c.b > 200;
    };

    ASSERT_NE(startPractice(), nullptr);
    // The first breakable leaves at 2.5 seconds and falls for 3, so at 4 seconds it is still on
    // its way and in the picture.
    step(4.0);
    EXPECT_TRUE(offscreen.savePng(dir + "/practice.png"));
    EXPECT_TRUE(lit(practice->ship->getPosition()));
    ASSERT_FALSE(released().empty());

    practice->ship->deactivate();
    // Action 75 is the last one. Playing it directly skips its 5 second wait and goes straight to
    // the closing message.
    playFrom(75);
    step(0.6);
    EXPECT_TRUE(offscreen.savePng(dir + "/practice_completed.png"));
    // The fixture's TearDown() runs after this local renderer is gone, so the Director has to let
    // go of it here. Its pixels can still be read below, since the renderer itself lives to the
    // end of the test.
    engine::Director::getInstance()->setRenderer(nullptr);
    EXPECT_TRUE(lit(practice->ship->getPosition()));
}

} // namespace

// Level selection driven headless: taps at the cells' and the back button's places, the back key,
// and level files of any length built here.

#include "src/scenes/LevelSelectionLayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "engine/ui/Toast.h"
#include "engine/platform/Language.h"
#include "schema/levels_generated.h"
#include "src/app/AppDelegate.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/ShipSelectionLayer.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::EngineHarness;

/// A level file of `count` levels of one parked meteoroid each.
std::vector<uint8_t> levelFile(int count) {
    // FlatBuffers needs nested objects finished before the table that holds them, hence the order:
    // actions, then their timeline, then the list of timelines, then Finish.
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Timeline>> timelines;
    for (int i = 0; i < count; ++i) {
        std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions{zelnarok::fbs::CreateAction(
            b, 1.0f, zelnarok::fbs::ActionType::Line, 0, 0, 0, false, 0, 1000.0f, 0.1f, 0.9f, 0.1f, 0.9f)};
        timelines.push_back(zelnarok::fbs::CreateTimeline(b, b.CreateVector(actions), 1, false));
    }
    b.Finish(zelnarok::fbs::CreateTimelines(b, b.CreateVector(timelines)));
    // Copies the bytes out, since the buffer belongs to the builder and goes away with it on
    // return.
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

/// True when the running scene shows the main menu.
bool onMenu() {
    // Looks at the running scene's direct children. While a fade towards the menu is under way
    // this is still false, which the back key test uses to tell a fade from a direct change.
    engine::Scene* scene = testsupport::EngineHarness::runningScene();
    for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
        if (dynamic_cast<MenuLayer*>(child)) {
            return true;
        }
    }
    return false;
}

// Gives each test its own level file and progress. A test first sets the progress it needs in
// Config, then calls start(), and after that reads cells through `layer`.
class LevelSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        // The app's content scale, so sprites measure (and screenshots look) as on the phone.
        engine::Director::getInstance()->setContentScaleFactor(AppDelegate::contentScaleFactor());
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        // Tests of locked rows expect 0 to remain here, and tests of a choice expect the chosen
        // index, so the starting value has to be known.
        Config::getInstance()->currentLevel = 0;
        LocalizedStrings::getInstance()->reload();
        TimelineLoader::getInstance()->unload();
    }
    void TearDown() override {
        // The loader is shared, so the levels of this test are dropped before another one runs.
        TimelineLoader::getInstance()->unload();
        engine::Audio::setInstance(nullptr);
    }

    // Loads a file of `levels` levels and shows the layer for it. The file has to be in the loader
    // before the scene is created, because the rows come from it. The layer is the scene's last
    // child. A second call in the same test replaces the scene and `layer`, so cells from before
    // must not be used any more.
    LevelSelectionLayer* start(int levels) {
        EXPECT_TRUE(TimelineLoader::getInstance()->loadFromBytes(levelFile(levels)));
        engine::Scene* scene = LevelSelectionLayer::createScene();
        EXPECT_NE(scene, nullptr);
        harness.run(scene);
        harness.stepFrames(1);
        layer = dynamic_cast<LevelSelectionLayer*>(scene->getChildren().back());
        return layer;
    }

    // Null for an index past the end and also for a row scrolled out of view, so scroll first and
    // check the result before using it.
    engine::ui::TableViewCell* cell(int index) const { return layer->getTable()->cellAtIndex(index); }
    static engine::Vec2 centreOf(engine::Node* node) {
        return node->convertToWorldSpace(
            {node->getContentSize().width / 2, node->getContentSize().height / 2});
    }
    // Passes a missing cell, panel or label on as null, which lets a test assert that a row has no
    // score.
    static engine::LabelAtlas* label(engine::Node* cell, int tag) {
        engine::Node* panel = cell ? cell->getChildByTag(LevelSelectionLayer::tagCellPanel) : nullptr;
        return panel ? dynamic_cast<engine::LabelAtlas*>(panel->getChildByTag(tag)) : nullptr;
    }
    static engine::Color3B background(engine::Node* cell) {
        auto* panel =
            dynamic_cast<engine::ui::Panel*>(cell->getChildByTag(LevelSelectionLayer::tagCellPanel));
        // Black stands for a missing panel or image. It matches neither the white of an open row
        // nor the grey of a locked one, so the comparison fails instead of crashing.
        return panel && panel->getBackgroundImage() ? panel->getBackgroundImage()->getColor()
                                                    : engine::Color3B::black();
    }
    static std::string locked() { return LocalizedStrings::getInstance()->get("locked"); }
    // Needs the row to be in view. It steps no frame, so that a test can put several taps into the
    // same one.
    void tapCell(int index) {
        harness.tap(centreOf(cell(index)->getChildByTag(LevelSelectionLayer::tagCellPanel)));
    }
    static bool onShipSelection() {
        for (engine::Node* child : EngineHarness::runningScene()->getChildren()) {
            if (dynamic_cast<ShipSelectionLayer*>(child)) {
                return true;
            }
        }
        return false;
    }

    EngineHarness harness;
    engine::RecordingAudioEngine audio;
    LevelSelectionLayer* layer = nullptr;
};

TEST_F(LevelSelectionTest, OneCellPerLevelWithLockAndBestScore) {
    Config* config = Config::getInstance();
    // This call opens level 1. Level 0 is open without it, and level 2 gets no such call and stays
    // locked.
    config->updateLe(1, 0);
    // The two scores sit on either side of the limit: a best of 1 is shown, while a best of 0
    // leaves the row without a score label.
    config->updateBs(1, 1);
    config->updateBs(0, 0);
    ASSERT_NE(start(3), nullptr);
    EXPECT_EQ(layer->getTable()->getNumberOfCells(), 3);
    // A fifth of the area below the header, cut to a whole number: 0.9 * 960 / 5 = 172.8 becomes
    // 172.
    EXPECT_EQ(layer->getCellHeight(), static_cast<int>(0.9f * 960.0f / 5.0f));
    EXPECT_EQ(cell(3), nullptr);

    struct Row {
        int index;
        std::string name;
        const char* score;
        bool grey;
    };
    // Indices count from 0 but names from 1. The locked row shows the translated word in place of
    // its number.
    const std::vector<Row> rows{
        {0, "LEVEL 1", nullptr, false}, {1, "LEVEL 2", "HISCORE 1", false}, {2, locked(), nullptr, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ASSERT_NE(cell(row.index), nullptr);
        ASSERT_NE(label(cell(row.index), LevelSelectionLayer::tagCellName), nullptr);
        EXPECT_EQ(label(cell(row.index), LevelSelectionLayer::tagCellName)->getString(), row.name);
        engine::LabelAtlas* score = label(cell(row.index), LevelSelectionLayer::tagCellScore);
        if (row.score) {
            ASSERT_NE(score, nullptr);
            EXPECT_EQ(score->getString(), row.score);
        } else {
            EXPECT_EQ(score, nullptr);
        }
        const engine::Color3B expected = row.grey ? engine::Color3B{60, 60, 60} : engine::Color3B::white();
        EXPECT_EQ(background(cell(row.index)).r, expected.r);
        EXPECT_EQ(background(cell(row.index)).g, expected.g);
        EXPECT_EQ(background(cell(row.index)).b, expected.b);
    }
    // Cell 0 is at the top, just under the header bar.
    EXPECT_GT(cell(0)->getPositionY(), cell(1)->getPositionY());
    // The header takes the top tenth of the screen, so the upper edge of row 0 lies at 864. Three
    // rows do not fill the list, yet they still hang from the top.
    EXPECT_NEAR(cell(0)->convertToWorldSpace({0, static_cast<float>(layer->getCellHeight())}).y,
                960.0f * 0.9f, 1.0f);
}

TEST_F(LevelSelectionTest, AToastStandsOverTheTitleClearOfTheLevelsAndTheBackButtonInEveryLanguage) {
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        SCOPED_TRACE(code);
        engine::Language::setOverride(code);
        LocalizedStrings::getInstance()->reload();
        // Five rows of 172 take 860 of the 864 units below the header, so all of them are in view
        // and cell(i) finds each one.
        ASSERT_NE(start(5), nullptr);
        ASSERT_TRUE(engine::ui::Toast::show(LocalizedStrings::getInstance()->get("progress_not_saved")));
        harness.stepFrames(1);
        const engine::Rect toast = engine::ui::Toast::current()->getWorldBoundingBox();
        const engine::Rect title = layer->getChildByTag(LevelSelectionLayer::tagTitle)->getWorldBoundingBox();
        // The toast must be strictly narrower than the title on both sides, which also keeps it on
        // the screen sideways.
        EXPECT_GT(toast.getMinX(), title.getMinX());
        EXPECT_LT(toast.getMaxX(), title.getMaxX());
        EXPECT_LE(toast.getMaxY(), 960.0f);
        EXPECT_FALSE(toast.intersectsRect(layer->getChildByTag(LevelSelectionLayer::BACK)->getWorldBoundingBox()));
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(cell(i), nullptr);
            EXPECT_FALSE(toast.intersectsRect(label(cell(i), LevelSelectionLayer::tagCellName)->getWorldBoundingBox()))
                << "the toast covers level " << i;
        }
    }
    // SetUp does not reset the language, so the last one tried would stay in force for later
    // tests.
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

// Level 1 was never opened. The tap must leave no trace: no departure, no new current level, and
// the layer's own scene still running.
TEST_F(LevelSelectionTest, LockedLevelIgnoresTouches) {
    ASSERT_NE(start(2), nullptr);
    tapCell(1);
    harness.stepFrames(2);
    EXPECT_FALSE(layer->isLeaving());
    EXPECT_EQ(Config::getInstance()->currentLevel, 0);
    EXPECT_EQ(EngineHarness::runningScene(), layer->getParent());
}

TEST_F(LevelSelectionTest, TheRowUnderTheFingerLooksPressedWithItsFrameAndTexts) {
    ASSERT_NE(start(2), nullptr);
    // The locked row first: lifting the finger on the open one leaves for ship selection.
    for (int index : {1, 0}) {
        SCOPED_TRACE(index);
        engine::Node* panel = cell(index)->getChildByTag(LevelSelectionLayer::tagCellPanel);
        ASSERT_NE(panel, nullptr);
        auto* frame = dynamic_cast<engine::ui::Panel*>(panel)->getBackgroundImage();
        engine::Node* name = label(cell(index), LevelSelectionLayer::tagCellName);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(name, nullptr);
        // Read before the touch, as the reference for both the darkened and the restored look.
        const engine::Color3B frameColour = frame->getDisplayedColor(), nameColour = name->getDisplayedColor();
        auto darker = [](engine::Color3B c) {
            // Scales each channel by shade / 255 with whole numbers, rounding down as the expected
            // colour must: 255 becomes the shade itself and 0 stays 0.
            const unsigned shade = engine::ui::PressedLook::shade;
            return engine::Color3B{static_cast<uint8_t>(c.r * shade / 255), static_cast<uint8_t>(c.g * shade / 255),
                                   static_cast<uint8_t>(c.b * shade / 255)};
        };
        // The finger stays down over one frame so that the pressed look can be read before
        // anything is lifted.
        harness.touchBegan(centreOf(panel));
        harness.stepFrames(1);
        EXPECT_EQ(frame->getDisplayedColor(), darker(frameColour));
        EXPECT_EQ(name->getDisplayedColor(), darker(nameColour));
        if (index == 1) {
            // Lifted on the locked row: nothing happens and the row looks as before.
            harness.touchEnded(centreOf(panel));
            harness.stepFrames(1);
            EXPECT_EQ(frame->getDisplayedColor(), frameColour);
            EXPECT_EQ(name->getDisplayedColor(), nameColour);
            EXPECT_FALSE(layer->isLeaving());
        } else {
            harness.touchEnded(centreOf(panel));
            harness.stepFrames(1);
            // The scene has changed by now, so the row's colours are not compared again as they
            // are for the locked one.
            EXPECT_TRUE(onShipSelection());
        }
    }
}

TEST_F(LevelSelectionTest, ChosenLevelBecomesCurrentAndOpensShipSelection) {
    Config::getInstance()->updateLe(1, 0);
    ASSERT_NE(start(3), nullptr);
    // A second cell and the back key in the same frame come after the choice and change nothing.
    tapCell(1);
    // Row 0 is open too, so it would be accepted if the first choice did not block it; the current
    // level would then end up as 0 and not 1.
    tapCell(0);
    harness.key(engine::KeyCode::Back);
    harness.stepFrames(2);
    EXPECT_EQ(Config::getInstance()->currentLevel, 1);
    EXPECT_TRUE(onShipSelection());
    // Ship selection replaces the scene directly, without a fade.
    EXPECT_FALSE(engine::Director::getInstance()->isTransitionRunning());
}

TEST_F(LevelSelectionTest, BackButtonAtOnceBackKeyThroughAFade) {
    ASSERT_NE(start(1), nullptr);
    engine::Node* back = EngineHarness::findByTag(LevelSelectionLayer::BACK);
    ASSERT_NE(back, nullptr);
    // Top-right corner of the screen, one tenth of its height square.
    EXPECT_NEAR(back->getWorldBoundingBox().getMaxX(), 540.0f, 0.5f);
    EXPECT_NEAR(back->getWorldBoundingBox().getMaxY(), 960.0f, 0.5f);
    // A tenth of the screen height: 960 / 10 = 96.
    EXPECT_NEAR(back->getWorldBoundingBox().size.width, 96.0f, 0.5f);
    harness.tap(centreOf(back));
    harness.stepFrames(1);
    // One frame is enough here because the button changes the scene directly; the key below needs
    // its fade to end first.
    EXPECT_TRUE(onMenu());

    // The tap has left the first scene, so the key gets a fresh one.
    ASSERT_NE(start(1), nullptr);
    harness.key(engine::KeyCode::Back);
    harness.stepFrames(2);
    EXPECT_TRUE(engine::Director::getInstance()->isTransitionRunning());
    EXPECT_FALSE(onMenu());
    harness.stepSeconds(0.5);
    EXPECT_TRUE(onMenu());
}

TEST_F(LevelSelectionTest, SevenLevelsScrollIntoRebuiltCells) {
    Config* config = Config::getInstance();
    // Opens all the later levels, so that every row shows its number and the last one can be
    // chosen.
    for (int i = 1; i < 7; ++i) {
        config->updateLe(i, 0);
    }
    config->updateBs(0, 4200);
    config->updateBs(6, 700);
    ASSERT_NE(start(7), nullptr);
    EXPECT_EQ(layer->getTable()->getNumberOfCells(), 7);
    // Five rows of a truncated height leave a sliver of row 5 in view; row 6 is out of it.
    EXPECT_EQ(cell(6), nullptr);
    // Remembered for its address alone, to show further down that the same cell object is used
    // again.
    engine::ui::TableViewCell* first = cell(0);

    // Drag the list up by its two extra rows.
    const float rows = 2.0f * static_cast<float>(layer->getCellHeight());
    const engine::Vec2 from{270.0f, 200.0f};
    harness.touchBegan(from);
    harness.stepFrames(1);
    // Moves in ten steps of 34.4 units with a frame after each, like a real drag, and ends exactly
    // where the finger is lifted.
    for (int i = 1; i <= 10; ++i) {
        harness.touchMoved(from + engine::Vec2{0.0f, rows * static_cast<float>(i) / 10.0f});
        harness.stepFrames(1);
    }
    harness.touchEnded(from + engine::Vec2{0.0f, rows});
    harness.stepFrames(1);

    ASSERT_NE(cell(5), nullptr);
    ASSERT_NE(cell(6), nullptr);
    EXPECT_EQ(cell(0), nullptr);
    // The row that came into view reuses the cell of the row that left it, refilled for its level.
    EXPECT_EQ(cell(6), first);
    EXPECT_EQ(label(cell(5), LevelSelectionLayer::tagCellName)->getString(), "LEVEL 6");
    EXPECT_EQ(label(cell(6), LevelSelectionLayer::tagCellName)->getString(), "LEVEL 7");
    // Level 5 has no best score, so its row must not show one taken over from another level.
    EXPECT_EQ(label(cell(5), LevelSelectionLayer::tagCellScore), nullptr);
    ASSERT_NE(label(cell(6), LevelSelectionLayer::tagCellScore), nullptr);
    // This cell last showed level 0 with 4200, so a score that was not refreshed would be noticed
    // here.
    EXPECT_EQ(label(cell(6), LevelSelectionLayer::tagCellScore)->getString(), "HISCORE 700");
    // The last row comes to rest on the bottom edge of the screen, with its centre at 172 / 2 =
    // 86.
    EXPECT_NEAR(centreOf(cell(6)->getChildByTag(LevelSelectionLayer::tagCellPanel)).y,
                static_cast<float>(layer->getCellHeight()) / 2.0f, 1.0f);

    tapCell(6);
    harness.stepFrames(2);
    // The tap is matched to the level behind the row and not to its place on the screen or to the
    // level the cell showed first.
    EXPECT_EQ(config->currentLevel, 6);
    EXPECT_TRUE(onShipSelection());
}

TEST_F(LevelSelectionTest, LevelsBeyondTheProgressEntriesAreLocked) {
    Config* config = Config::getInstance();
    // Opens every level that Config has an entry for, so a lock further down can only come from
    // running out of entries.
    for (int i = 1; i < Config::entryCount; ++i) {
        config->updateLe(i, 0);
    }
    ASSERT_NE(start(Config::entryCount + 2), nullptr);
    // Jumps to the end of the list; the frame after it lets the table build the rows that are now
    // in view.
    layer->getTable()->setContentOffset(layer->getTable()->getMaxOffset());
    harness.stepFrames(1);
    for (int index : {Config::entryCount, Config::entryCount + 1}) {
        SCOPED_TRACE(index);
        ASSERT_NE(cell(index), nullptr);
        EXPECT_EQ(label(cell(index), LevelSelectionLayer::tagCellName)->getString(), locked());
        EXPECT_EQ(background(cell(index)).r, 60);
    }
    // The last level with an entry is still open, which puts the limit exactly between index 7 and
    // index 8.
    EXPECT_EQ(label(cell(Config::entryCount - 1), LevelSelectionLayer::tagCellName)->getString(), "LEVEL 8");
    tapCell(Config::entryCount + 1);
    harness.stepFrames(2);
    EXPECT_FALSE(layer->isLeaving());
    EXPECT_EQ(config->currentLevel, 0);
}

} // namespace

#include "engine/render/OffscreenRenderer.h"

#include <filesystem>

namespace {

// The sum of the three colour channels, from 0 to 765; alpha is left out.
int brightness(const engine::Color4B& c) {
    return c.r + c.g + c.b;
}

TEST_F(LevelSelectionTest, Screenshot) {
    engine::OffscreenRenderer offscreen{engine::Size{540, 960}};
    ASSERT_TRUE(offscreen.isValid());
    // Set before the scene runs, so that the frames stepped below are drawn into this image.
    engine::Director::getInstance()->setRenderer(&offscreen);
    Config* config = Config::getInstance();
    // Opens level 1 and leaves level 2 locked, which gives the pixel check a bright row and a dark
    // one to compare.
    config->updateLe(1, 0);
    config->updateBs(0, 26000);
    // This test uses load() and not a file built by levelFile(), so start() is not used and the
    // layer is fetched by hand.
    ASSERT_TRUE(TimelineLoader::getInstance()->load());
    engine::Scene* scene = LevelSelectionLayer::createScene();
    ASSERT_NE(scene, nullptr);
    harness.run(scene);
    harness.stepFrames(2);
    layer = dynamic_cast<LevelSelectionLayer*>(scene->getChildren().back());
    ASSERT_NE(layer, nullptr);
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(offscreen.savePng(dir + "/level_selection.png"));
    // The director must let go of the renderer before it is destroyed at the end of the test. Its
    // pixels can still be read below.
    engine::Director::getInstance()->setRenderer(nullptr);

    // Pixels are read with y down. The frame of an unlocked cell is brighter than a locked one's.
    const int cellH = layer->getCellHeight();
    // The height of the header bar, a tenth of 960; the first row starts right below it.
    const int top = 96;
    // A point near the left edge, halfway down the row. With rows of 172, row 1 is read at y = 96
    // + 172 + 86 = 354 and row 2 at 526.
    const auto frameAt = [&](int row) { return offscreen.getPixel(20, top + row * cellH + cellH / 2); };
    EXPECT_GT(brightness(frameAt(1)), brightness(frameAt(2)) + 100);
    EXPECT_GT(brightness(frameAt(0)), 100);
    // Halfway down the header, to show that the bar has been drawn.
    EXPECT_GT(brightness(offscreen.getPixel(10, 48)), 100);
}

} // namespace

// Ship selection driven headless: taps at the ship cells' places and the back key.

#include "src/scenes/ShipSelectionLayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Toast.h"
#include "engine/platform/Language.h"
#include "schema/levels_generated.h"
#include "src/app/AppDelegate.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "src/game/Ship.h"
#include "src/scenes/LevelSelectionLayer.h"
#include "src/scenes/MenuLayer.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::EngineHarness;

// Builds a level file in memory: one timeline holding one Line action. Offsets are created from
// the inside out, since a FlatBuffers table must be finished before another refers to it. The
// bytes are copied into the result because the builder owns its buffer and frees it on return.
std::vector<uint8_t> oneLevel() {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions{zelnarok::fbs::CreateAction(
        b, 100.0f, zelnarok::fbs::ActionType::Line, 0, 0, 0, false, 0, 1000.0f, 0.1f, 0.9f, 0.1f, 0.9f)};
    std::vector timelines{zelnarok::fbs::CreateTimeline(b, b.CreateVector(actions), 1, false)};
    b.Finish(zelnarok::fbs::CreateTimelines(b, b.CreateVector(timelines)));
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

/// True when the running scene shows the main menu.
bool onMenu() {
    engine::Scene* scene = testsupport::EngineHarness::runningScene();
    // Without a running scene the loop goes over an empty list, so the answer is false and nothing
    // is dereferenced.
    for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
        if (dynamic_cast<MenuLayer*>(child)) {
            return true;
        }
    }
    return false;
}

bool onLevelSelection() {
    engine::Scene* scene = testsupport::EngineHarness::runningScene();
    for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
        if (dynamic_cast<LevelSelectionLayer*>(child)) {
            return true;
        }
    }
    return false;
}

// Runs the ship selection on a harness with the real sprites, configuration and texts. The
// director, configuration, strings, timelines and audio are reached through shared instances that
// outlast a test, so SetUp puts them in a known state and TearDown undoes what would reach into
// the next one.
class ShipSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        // The app's content scale, so sprites measure (and screenshots look) as on the phone.
        engine::Director::getInstance()->setContentScaleFactor(AppDelegate::contentScaleFactor());
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        // Opened and loaded afresh, so that stars and progress from an earlier test do not carry
        // over.
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        Config::getInstance()->currentLevel = 0;
        LocalizedStrings::getInstance()->reload();
        // Choosing a ship starts the game, which needs a level to play; the level made by
        // oneLevel() serves for that.
        ASSERT_TRUE(TimelineLoader::getInstance()->loadFromBytes(oneLevel()));
    }
    void TearDown() override {
        // The scheduler belongs to the shared director, so a changed time scale would alter the
        // timing of later tests.
        engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        TimelineLoader::getInstance()->unload();
        // The shared audio pointer refers to a member of this fixture and would dangle once the
        // fixture is destroyed.
        engine::Audio::setInstance(nullptr);
    }

    // Opens a new selection scene and steps one frame before the tests touch it. The layer is
    // taken as the scene's last child; a failed cast gives null, which callers check. A second
    // call replaces `layer`, so nodes fetched from the earlier scene should not be used after it.
    ShipSelectionLayer* start() {
        engine::Scene* scene = ShipSelectionLayer::createScene();
        EXPECT_NE(scene, nullptr);
        harness.run(scene);
        harness.stepFrames(1);
        layer = dynamic_cast<ShipSelectionLayer*>(scene->getChildren().back());
        return layer;
    }

    engine::ui::TableViewCell* cell(int index) const { return layer->getTable()->cellAtIndex(index); }
    engine::Node* panel(int index) const {
        return cell(index)->getChildByTag(ShipSelectionLayer::tagCellPanel);
    }
    // The middle of the node's content box is converted from its own coordinates to the world
    // coordinates that harness.tap() takes, so scaled or nested nodes are hit correctly.
    static engine::Vec2 centreOf(engine::Node* node) {
        return node->convertToWorldSpace(
            {node->getContentSize().width / 2, node->getContentSize().height / 2});
    }
    void tapShip(int index) { harness.tap(centreOf(panel(index))); }
    // Gives null while another scene is running, which is how the tests tell that the game has not
    // begun. It needs a running scene, as it does not check for one.
    static GameScene* runningGame() {
        for (engine::Node* child : EngineHarness::runningScene()->getChildren()) {
            if (auto* game = dynamic_cast<GameScene*>(child)) {
                return game;
            }
        }
        return nullptr;
    }

    EngineHarness harness;
    engine::RecordingAudioEngine audio;
    ShipSelectionLayer* layer = nullptr;
};

TEST_F(ShipSelectionTest, FourShipsFromTheTopAndTheBalanceReadOnce) {
    ASSERT_TRUE(Config::getInstance()->updateX(37));
    const int balance = Config::getInstance()->getSrats();
    ASSERT_NE(start(), nullptr);
    // Four cells share nine tenths of the 960-point height: 864 * 0.25 = 216 points each.
    EXPECT_EQ(layer->getCellHeight(), static_cast<int>(0.9f * 960.0f * 0.25f));
    EXPECT_EQ(layer->getTable()->getNumberOfCells(), 4);
    const char* names[] = {"MACHINE GUN", "THREE WAY", "TANK", "BOOMERANG"};
    // Begins higher than the 960-point screen, so the first ship passes and each later one must
    // lie below the one before.
    float above = 2000.0f;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cell(i), nullptr);
        auto* name =
            dynamic_cast<engine::LabelAtlas*>(panel(i)->getChildByTag(ShipSelectionLayer::tagCellName));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getString(), names[i]);
        const float y = centreOf(panel(i)).y;
        EXPECT_LT(y, above);
        above = y;
    }
    // The last cell rests on the bottom edge, so its centre is half of 216 points up.
    EXPECT_NEAR(centreOf(panel(3)).y, 108.0f, 1.0f);

    auto* stars = dynamic_cast<engine::LabelAtlas*>(EngineHarness::findByTag(ShipSelectionLayer::tagStars));
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getString(), std::to_string(balance));
    // The balance changes in the configuration while the scene is open; the label must keep the
    // number it was built with.
    ASSERT_TRUE(Config::getInstance()->updateX(5));
    harness.stepFrames(3);
    EXPECT_EQ(stars->getString(), std::to_string(balance));
}

TEST_F(ShipSelectionTest, TheTitleStandsClearOfTheBalanceAndTheHeadersRimInEveryLanguage) {
    // The bar's rim, and the space between the balance and the title, in points.
    constexpr float least = 12.0f;
    // A single digit and the largest int16_t value give a very short and a very long balance, and
    // the long one leaves the title the least room.
    for (const int balance : {7, 32767}) {
        // Each round starts from a reopened configuration, so the 7 of the first does not count
        // towards the 32767 of the second.
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        ASSERT_TRUE(Config::getInstance()->updateX(static_cast<int16_t>(balance)));
        ASSERT_EQ(Config::getInstance()->getSrats(), balance);
        for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
            SCOPED_TRACE(std::string(code) + " with " + std::to_string(balance) + " stars");
            engine::Language::setOverride(code);
            // The texts are reloaded after the language changes and before start(), because the
            // scene takes its title while it is being built.
            LocalizedStrings::getInstance()->reload();
            ASSERT_NE(start(), nullptr);
            engine::Node* header = layer->getChildByTag(ShipSelectionLayer::tagHeader);
            ASSERT_NE(header, nullptr);
            engine::Node* title = header->getChildByTag(ShipSelectionLayer::tagTitle);
            engine::Node* stars = header->getChildByTag(ShipSelectionLayer::tagStars);
            ASSERT_NE(title, nullptr);
            ASSERT_NE(stars, nullptr);
            const engine::Rect bar = header->getWorldBoundingBox();
            const engine::Rect words = title->getWorldBoundingBox();
            EXPECT_GE(bar.getMaxX() - words.getMaxX(), least);
            EXPECT_GE(words.getMinX() - stars->getWorldBoundingBox().getMaxX(), least);
            EXPECT_GE(words.getMinY(), bar.getMinY());
            EXPECT_LE(words.getMaxY(), bar.getMaxY());
            // The title is centred at 65 percent of the bar's width, so a bar of 400 points would
            // put it at 260. Comparing this with a world x relies on the bar starting at x = 0.
            EXPECT_NEAR(centreOf(title).x, 0.65f * bar.size.width, 0.5f);
            // A title that fits keeps its full size.
            if (std::string(code) == "en") {
                EXPECT_FLOAT_EQ(title->getScaleX(), ShipSelectionLayer::titleScale);
            }
        }
    }
    // The language choice and the loaded texts are shared, so without these two lines later tests
    // would go on in the last language of the loop.
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(ShipSelectionTest, AToastStandsOverTheHeaderClearOfTheShipsAndTheBackButtonInEveryLanguage) {
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        SCOPED_TRACE(code);
        engine::Language::setOverride(code);
        LocalizedStrings::getInstance()->reload();
        ASSERT_NE(start(), nullptr);
        // Shown after start(), so that the toast is measured over the scene just opened, and then
        // given a frame before its box is read.
        ASSERT_TRUE(engine::ui::Toast::show(LocalizedStrings::getInstance()->get("progress_not_saved")));
        harness.stepFrames(1);
        const engine::Rect toast = engine::ui::Toast::current()->getWorldBoundingBox();
        const engine::Rect header =
            layer->getChildByTag(ShipSelectionLayer::tagHeader)->getWorldBoundingBox();
        EXPECT_GT(toast.getMinX(), header.getMinX());
        EXPECT_LT(toast.getMaxX(), header.getMaxX());
        // The toast may reach below the header by less than one point; the ships underneath are
        // checked one by one further down.
        EXPECT_GT(toast.getMinY(), header.getMinY() - 1.0f);
        EXPECT_FALSE(toast.intersectsRect(layer->getChildByTag(ShipSelectionLayer::tagBack)->getWorldBoundingBox()));
        for (int i = 0; i < ShipSelectionLayer::shipCount; ++i) {
            EXPECT_FALSE(toast.intersectsRect(panel(i)->getWorldBoundingBox())) << "the toast covers ship " << i;
        }
    }
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(ShipSelectionTest, TheRowUnderTheFingerLooksPressedWithEverythingDrawnInIt) {
    ASSERT_NE(start(), nullptr);
    engine::Node* row = panel(1);
    ASSERT_NE(row, nullptr);
    // Every piece of the row: its frame, the ship, the weapon's icon and the name.
    std::vector<std::pair<engine::Node*, engine::Color3B>> pieces;
    // The walk also visits the row itself, which is left out. The displayed colours are noted
    // before the touch and serve as the baseline for both the pressed and the released look.
    row->walkInDrawOrder([&](engine::Node* node) {
        if (node != row) {
            pieces.emplace_back(node, node->getDisplayedColor());
        }
    });
    ASSERT_GE(pieces.size(), 4u);
    const unsigned shade = engine::ui::PressedLook::shade;
    harness.touchBegan(centreOf(row));
    harness.stepFrames(1);
    for (const auto& [node, colour] : pieces) {
        // Each channel is scaled by shade / 255 in whole numbers, rounding down. If shade were
        // 128, a channel of 200 would become 25600 / 255 = 100.
        EXPECT_EQ(node->getDisplayedColor(),
                  (engine::Color3B{static_cast<uint8_t>(colour.r * shade / 255),
                                   static_cast<uint8_t>(colour.g * shade / 255),
                                   static_cast<uint8_t>(colour.b * shade / 255)}));
    }
    // The finger drags away: the row looks as before and no ship is chosen.
    const engine::Vec2 away = engine::Vec2{centreOf(row).x, centreOf(row).y - 200.0f};
    // A move of 200 points leaves the row, which is 216 points high at most, since the touch began
    // at its centre. The colours must return on the move, before the finger lifts.
    harness.touchMoved(away);
    harness.stepFrames(1);
    for (const auto& [node, colour] : pieces) {
        EXPECT_EQ(node->getDisplayedColor(), colour);
    }
    harness.touchEnded(away);
    harness.stepFrames(1);
    EXPECT_FALSE(layer->isLeaving());
}

TEST_F(ShipSelectionTest, FirstShipTouchedBlinksAndStartsTheGame) {
    Config::getInstance()->currentLevel = 0;
    ASSERT_NE(start(), nullptr);
    // Index 2 is the third row, TANK, which is matched by the weapon checked at the end.
    tapShip(2);
    harness.stepFrames(1);
    EXPECT_TRUE(layer->isLeaving());
    // During the blink: another ship and the back key change nothing.
    tapShip(0);
    harness.key(engine::KeyCode::Back);
    bool chosenHidden = false;
    bool othersHidden = false;
    // Blinking switches visibility back and forth, so a single frame proves little; the flags
    // remember whether a cell was hidden in any frame. At 60 frames a second, 25 frames last about
    // 0.42 s, which is short of the blink's end.
    for (int frame = 0; frame < 25; ++frame) {
        harness.stepFrames(1);
        chosenHidden = chosenHidden || !cell(2)->isVisible();
        othersHidden =
            othersHidden || !cell(0)->isVisible() || !cell(1)->isVisible() || !cell(3)->isVisible();
    }
    EXPECT_TRUE(chosenHidden);
    EXPECT_FALSE(othersHidden);
    EXPECT_EQ(runningGame(), nullptr);

    // The blink ends after 0.5 s, then the fade of 0.5 s hands over to the game.
    harness.stepSeconds(0.15);
    EXPECT_TRUE(engine::Director::getInstance()->isTransitionRunning());
    // With the 0.15 s before it, this step carries the test past the end of the fade, so the game
    // is the running scene.
    harness.stepSeconds(0.6);
    GameScene* game = runningGame();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->ship, nullptr);
    EXPECT_EQ(game->ship->weapon, WeaponType::Tank);
    EXPECT_FALSE(onMenu());
}

TEST_F(ShipSelectionTest, BackKeyBeforeAChoiceFadesToLevelSelectionWhereTheBackButtonLeadsAtOnce) {
    ASSERT_NE(start(), nullptr);
    harness.key(engine::KeyCode::Back);
    harness.stepFrames(2);
    EXPECT_TRUE(engine::Director::getInstance()->isTransitionRunning());
    harness.stepSeconds(0.5);
    EXPECT_TRUE(onLevelSelection());

    // The key has already left the first scene, so the button needs a new one.
    ASSERT_NE(start(), nullptr);
    engine::Node* button = EngineHarness::findByTag(ShipSelectionLayer::tagBack);
    ASSERT_NE(button, nullptr);
    // Top right, beside the header bar, as in level selection.
    const engine::Rect box = button->getWorldBoundingBox();
    EXPECT_FLOAT_EQ(box.getMaxX(), 540.0f);
    EXPECT_FLOAT_EQ(box.getMaxY(), 960.0f);
    harness.tap({box.getMidX(), box.getMidY()});
    harness.stepFrames(2);
    // Unlike the key, the button changes scene without a fade, so level selection is there after
    // two frames.
    EXPECT_FALSE(engine::Director::getInstance()->isTransitionRunning());
    EXPECT_TRUE(onLevelSelection());
}

} // namespace

#include "engine/render/OffscreenRenderer.h"

#include <algorithm>
#include <filesystem>

namespace {

// Sums the channels without alpha, giving 0 for black and 765 for white; the thresholds below are
// on this scale.
int brightness(const engine::Color4B& c) {
    return c.r + c.g + c.b;
}

/// The brightest pixel within `r` of (x, y).
int brightestNear(const engine::OffscreenRenderer& picture, int x, int y, int r) {
    // The search covers a square of 2r + 1 pixels a side, so r = 10 looks at 441 pixels. This lets
    // a sprite be found without knowing exactly which of its pixels are bright.
    int best = 0;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            best = std::max(best, brightness(picture.getPixel(x + dx, y + dy)));
        }
    }
    return best;
}

TEST_F(ShipSelectionTest, Screenshot) {
    engine::OffscreenRenderer offscreen{engine::Size{540, 960}};
    ASSERT_TRUE(offscreen.isValid());
    // Attached before the scene starts, so that the frames stepped below are drawn into the
    // picture.
    engine::Director::getInstance()->setRenderer(&offscreen);
    ASSERT_TRUE(Config::getInstance()->updateX(42));
    ASSERT_NE(start(), nullptr);
    harness.stepFrames(2);
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(offscreen.savePng(dir + "/ship_selection.png"));
    // The renderer is local to this test, so the shared director must let go of it before it is
    // destroyed. The picture can still be read afterwards.
    engine::Director::getInstance()->setRenderer(nullptr);

    // Each ship and its weapon are drawn where their cell puts them (pixels read with y down).
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The rows begin under the top 96 pixels, the tenth of 960 that the cells leave free. For
        // i = 2 the cell starts at 96 + 2 * 216 = 528, which puts the ship at 528 + 151 = 679 and
        // the weapon above it at 528 + 75 = 603.
        const int cellTop = 96 + i * layer->getCellHeight();
        const int shipY = cellTop + static_cast<int>(layer->getCellHeight() * 0.7f);
        const int weaponY = cellTop + static_cast<int>(layer->getCellHeight() * 0.35f);
        EXPECT_GT(brightestNear(offscreen, 135, shipY, 10), 500);
        EXPECT_GT(brightestNear(offscreen, 135, weaponY, 10), 450);
        // Between them and the name, only the panel.
        EXPECT_LT(brightestNear(offscreen, 200, shipY, 4), 250);
    }
    // The star in the header bar.
    EXPECT_GT(brightness(offscreen.getPixel(44, 48)), 200);
}

} // namespace

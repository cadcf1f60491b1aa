// Whole-app runs headless from the boot scene, driven only by taps at the widgets' places (and,
// in the game, by the ship's own autofire): a fresh install through the privacy notice and the
// practice to the main menu, then a first level played from the menu to its results and back
// to level selection.

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "engine/ui/Widget.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/review/ReviewPrompt.h"
#include "src/app/AppDelegate.h"
#include "src/app/BootLayer.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "src/game/Ship.h"
#include "src/game/Tutorial.h"
#include "src/scenes/GameOverScene.h"
#include "src/scenes/LevelSelectionLayer.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/PrivacyScene.h"
#include "src/scenes/ShipSelectionLayer.h"
#include "src/services/PlayServicesListener.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::EngineHarness;

/// An offline game service: never signed in, keeps the scores it is given.
class OfflineServices : public plugins::GameServicesBackend {
public:
    void setGDPR(bool) override {}
    bool init() override { return true; }
    void setListener(plugins::GameServicesListener* value) override { listener = value; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    void signIn(bool) override {}
    void signOut() override {}
    bool isSignedIn() const override { return false; }
    void submitScore(const std::string&, int64_t score) override { scores.push_back(score); }
    void showLeaderboard(const std::string&) override {}
    void unlockAchievement(const std::string&) override {}
    void showAchievements() override {}
    void saveGame(const std::string&, const uint8_t*, size_t) override {}
    void loadGame(const std::string&) override {}

    plugins::GameServicesListener* listener = nullptr;
    std::vector<int64_t> scores;
};

template <class T> T* runningLayer() {
    engine::Scene* scene = EngineHarness::runningScene();
    if (!scene || engine::Director::getInstance()->isTransitionRunning()) {
        return nullptr;
    }
    for (engine::Node* child : scene->getChildren()) {
        if (T* typed = dynamic_cast<T*>(child)) {
            return typed;
        }
    }
    return nullptr;
}

engine::Vec2 centreOf(engine::Node* node) {
    return node->convertToWorldSpace({node->getContentSize().width / 2, node->getContentSize().height / 2});
}

class WholeAppFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        // The content scale the start hook sets on the phone.
        engine::Director::getInstance()->setContentScaleFactor(AppDelegate::contentScaleFactor());
        auto backend = std::make_unique<OfflineServices>();
        services = backend.get();
        plugins::GameServices::setBackend(std::move(backend));
        plugins::ReviewPrompt::setGDPR(false);
        Config::getInstance()->reopen();
        TimelineLoader::getInstance()->unload();
        LocalizedStrings::getInstance()->reload();
        PlayServicesListener::getInstance()->reset();
        SceneRoutes::install();
    }
    void TearDown() override {
        engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        plugins::GameServices::setBackend(nullptr);
        engine::Audio::setInstance(nullptr);
        Config::getInstance()->reopen();
        TimelineLoader::getInstance()->unload();
    }

    /// Steps until the running scene shows a T (at most `seconds`), calling `each` every step.
    template <class T> T* waitFor(double seconds, const std::function<void()>& each = {}) {
        for (double t = 0.0; t < seconds; t += 0.1) {
            if (T* layer = runningLayer<T>()) {
                return layer;
            }
            if (each) {
                each();
            }
            harness.stepSeconds(0.1);
        }
        return runningLayer<T>();
    }
    /// Taps the touchable widget tagged `tag` in the running scene; false when there is none.
    bool tapWidget(int tag) {
        for (engine::Node* node : EngineHarness::findAllByTag(tag)) {
            auto* widget = dynamic_cast<engine::ui::Widget*>(node);
            if (widget && widget->isTouchEnabled() && widget->isVisible()) {
                harness.tap(centreOf(widget));
                harness.stepFrames(1);
                return true;
            }
        }
        return false;
    }
    void tapCell(engine::ui::TableView* table, int index, int panelTag) {
        engine::ui::TableViewCell* cell = table->cellAtIndex(index);
        ASSERT_NE(cell, nullptr);
        harness.tap(centreOf(cell->getChildByTag(panelTag)));
        harness.stepFrames(1);
    }
    void boot() {
        harness.run(BootLayer::createScene());
        harness.stepFrames(1);
    }

    EngineHarness harness;
    engine::RecordingAudioEngine audio;
    OfflineServices* services = nullptr;
};

TEST_F(WholeAppFlowTest, FreshInstallAcceptsThePrivacyNoticeFliesThePracticeAndReachesTheMenu) {
    ASSERT_FALSE(engine::Settings::getInstance()->getBoolForKey("privacy", false));
    boot();
    ASSERT_NE(waitFor<PrivacyScene>(5.0), nullptr);
    ASSERT_TRUE(tapWidget(PrivacyScene::ACCEPT));
    EXPECT_TRUE(engine::Settings::getInstance()->getBoolForKey("privacy", false));

    Tutorial* practice = waitFor<Tutorial>(2.0);
    ASSERT_NE(practice, nullptr);
    ASSERT_NE(practice->ship, nullptr);
    EXPECT_EQ(practice->ship->weapon, WeaponType::MachineGun);
    // The practice plays to its end by itself; the back key only asks whether to skip it, and a
    // second one answers no.
    harness.key(engine::KeyCode::Back);
    harness.stepSeconds(1.0);
    EXPECT_TRUE(practice->isPracticePaused());
    harness.key(engine::KeyCode::Back);
    harness.stepSeconds(1.0);
    EXPECT_FALSE(practice->isPracticePaused());
    EXPECT_EQ(runningLayer<Tutorial>(), practice);

    EXPECT_NE(waitFor<MenuLayer>(180.0), nullptr);
    EXPECT_EQ(engine::Director::getInstance()->getScheduler()->getTimeScale(), 1.0f);
    // Nothing of the practice was stored.
    EXPECT_EQ(Config::getInstance()->getSrats(), 0);
    EXPECT_EQ(Config::getInstance()->getBs(0), 0);
}

TEST_F(WholeAppFlowTest, FirstLevelFromTheMenuToResultsAndBackWithTheNextLevelUnlocked) {
    engine::Settings::getInstance()->setBoolForKey("privacy", true);
    engine::Settings::getInstance()->flush();
    boot();
    ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
    ASSERT_TRUE(tapWidget(MenuLayer::PLAY));

    LevelSelectionLayer* levels = waitFor<LevelSelectionLayer>(2.0);
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(Config::getInstance()->getLe(1));
    tapCell(levels->getTable(), 0, LevelSelectionLayer::tagCellPanel);

    ShipSelectionLayer* ships = waitFor<ShipSelectionLayer>(1.0);
    ASSERT_NE(ships, nullptr);
    EXPECT_EQ(Config::getInstance()->currentLevel, 0);
    tapCell(ships->getTable(), 1, ShipSelectionLayer::tagCellPanel);

    GameScene* game = waitFor<GameScene>(2.0);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->ship, nullptr);
    EXPECT_EQ(game->ship->weapon, WeaponType::ThreeWay);

    // The test flies for a player who never dodges: a shield is put back whenever a hit took it,
    // so the run lasts to the level's end.
    GameOverScene* results = waitFor<GameOverScene>(600.0, [&] {
        if (runningLayer<GameScene>() == game && !game->ship->shielded) {
            game->ship->addShield();
        }
    });
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(Config::getInstance()->getLe(1));
    const int best = Config::getInstance()->getBs(0);
    EXPECT_GT(best, 0);
    ASSERT_FALSE(services->scores.empty());
    EXPECT_EQ(services->scores.back(), Config::getInstance()->getTotalScore());

    // Results lead back to level selection: by the continue button, or by the rating panel's "no"
    // that a newly unlocked level brings up.
    harness.stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    levels = waitFor<LevelSelectionLayer>(3.0);
    ASSERT_NE(levels, nullptr);
    harness.stepFrames(1);
    auto label = [&](int row, int tag) -> std::string {
        engine::ui::TableViewCell* cell = levels->getTable()->cellAtIndex(row);
        engine::Node* panel = cell ? cell->getChildByTag(LevelSelectionLayer::tagCellPanel) : nullptr;
        auto* text = panel ? dynamic_cast<engine::LabelAtlas*>(panel->getChildByTag(tag)) : nullptr;
        return text ? text->getString() : std::string();
    };
    EXPECT_EQ(label(0, LevelSelectionLayer::tagCellScore), "HISCORE " + std::to_string(best));
    EXPECT_EQ(label(1, LevelSelectionLayer::tagCellName), "LEVEL 2");
    EXPECT_EQ(label(2, LevelSelectionLayer::tagCellName), LocalizedStrings::getInstance()->get("locked"));
}

} // namespace

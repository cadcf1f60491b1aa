// A boss level halts its playback at the boss, so only the boss's fall ends it. When the boss
// falls while the last ship is going down (a shot still in flight during "GAME OVER"), the run
// is not complete then; a continue bought afterwards must still lead to the game-complete
// sequence and the results instead of a screen with nothing left to shoot. The flow is played to
// its end: a real shot's contact brings the boss down, the continue is bought from the menu, the
// results settle the run and lead back to level selection, and the progress on disk says so.

#include "tests/flows/FlowFixture.h"

#include "schema/levels_generated.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"
#include "src/game/Breakable.h"
#include "src/game/GameTables.h"

#include <vector>

namespace flowtest {
namespace {

using zelnarok::fbs::ActionType;
using zelnarok::fbs::BonusType;
using zelnarok::fbs::BreakableType;
using zelnarok::fbs::ColorType;

/// One boss level: a short wait, then the boss (it never fires, one hit brings it down); the
/// playback halts after it.
std::vector<uint8_t> bossLevelFile() {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions;
    actions.push_back(zelnarok::fbs::CreateAction(b, 0.5f, ActionType::Noop));
    actions.push_back(zelnarok::fbs::CreateAction(b, 0.5f, ActionType::BossZigzag, 0.5f, 0, 0, false, 0, 0,
                                                  0.5f, 0.8f, 0.5f, 0.8f, 0, BreakableType::Boss, 1,
                                                  BonusType::None, ColorType::None, false, 1000.0f));
    actions.push_back(zelnarok::fbs::CreateAction(b, 1000.0f, ActionType::Noop));
    auto list = b.CreateVector(actions);
    zelnarok::fbs::TimelineBuilder timeline(b);
    timeline.add_actions(list);
    timeline.add_end_index(2);
    timeline.add_boss_level(true);
    auto t = timeline.Finish();
    b.Finish(zelnarok::fbs::CreateTimelines(b, b.CreateVector(std::vector{t})));
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

Breakable* bossOf(GameScene* game) {
    for (engine::Node* child : game->getChildren()) {
        auto* breakable = dynamic_cast<Breakable*>(child);
        if (breakable && breakable->type == BreakableType::Boss) {
            return breakable;
        }
    }
    return nullptr;
}

using BossContinueFlowTest = FlowFixture;

/// A shot of the ship's in flight, or null.
engine::Node* shotInFlight(GameScene* game) {
    for (engine::Node* node : EngineHarness::findAllByTag(gametables::tagMissile)) {
        if (node->getParent() && node->getPosition().y > 0.0f && node->getPosition().y < 700.0f) {
            return node;
        }
    }
    return nullptr;
}

TEST_F(BossContinueFlowTest, AContinueAfterTheBossFellWithTheLastShipCompletesTheGame) {
    acceptPrivacyOnDisk();
    launch();
    ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
    ASSERT_TRUE(TimelineLoader::getInstance()->loadFromBytes(bossLevelFile()));
    Config* config = Config::getInstance();
    config->updateX(GameScene::continuePrice + 3);
    ASSERT_TRUE(config->saveFbs());
    GameScene* game = startFirstLevel();
    ASSERT_NE(game, nullptr);
    Breakable* found = nullptr;
    ASSERT_TRUE(waitUntil(5.0, [&] { return (found = bossOf(game)) != nullptr; }));
    engine::RefPtr<Breakable> boss(found);
    engine::Node* shot = nullptr;
    ASSERT_TRUE(waitUntil(5.0, [&] { return (shot = shotInFlight(game)) != nullptr; }));

    // The last ship is hit while one of its shots flies on; that shot meets the boss.
    game->lives = 0;
    game->hitShip();
    ASSERT_TRUE(game->shipDown);
    shot->setPosition(boss->getPosition() - engine::Vec2{0.0f, 10.0f});
    ASSERT_TRUE(waitUntil(2.0, [&] { return boss->health <= 0; }));
    EXPECT_TRUE(game->bossFellUnseen);
    EXPECT_FALSE(game->nextLevelUnlocked);

    ASSERT_TRUE(waitUntil(5.0, [&] { return visible(game->extraMenu); }));
    ASSERT_TRUE(tapWidget(GameScene::CONTINUE));
    EXPECT_TRUE(game->extraLifeUsed);

    // The game-complete sequence and its epilogue, then the results.
    GameOverScene* results = waitFor<GameOverScene>(60.0);
    ASSERT_NE(results, nullptr);
    const RunReport::Game* run = RunReport::getInstance()->getGame();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->continued);
    EXPECT_TRUE(run->won);
    EXPECT_EQ(run->distance, 100);
    EXPECT_GE(run->score, boss->score);
    EXPECT_TRUE(run->progressSaved);
    // The continue's price is paid, the run's stars are added, its score is the level's best,
    // and the file holds what memory holds.
    EXPECT_EQ(config->getSrats(), 3 + run->stars);
    EXPECT_EQ(config->getBs(0), run->finalScore);
    std::vector<uint8_t> onDisk;
    ASSERT_EQ(engine::FileUtils::getInstance()->readFile(config->getFilePath(), Config::maxFileSize, onDisk),
              engine::FileUtils::ReadStatus::Read);
    const uint8_t* inMemory = config->getConfBytes();
    EXPECT_EQ(onDisk, std::vector<uint8_t>(inMemory, inMemory + config->getConfSize()));

    // The results lead on to level selection.
    harness->stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    EXPECT_NE(waitFor<LevelSelectionLayer>(5.0), nullptr);
}

} // namespace
} // namespace flowtest

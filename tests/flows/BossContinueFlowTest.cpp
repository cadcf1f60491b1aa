// A boss level halts its playback at the boss, so only the boss's fall ends it. When the boss
// falls while the last ship is going down (a shot still in flight during "GAME OVER"), the run
// is not complete then; a continue bought afterwards must still lead to the game-complete
// sequence and the results instead of a screen with nothing left to shoot.

#include "tests/flows/FlowFixture.h"

#include "schema/levels_generated.h"
#include "src/game/Breakable.h"

#include <vector>

namespace flowtest {
namespace {

using zelnarok::fbs::ActionType;
using zelnarok::fbs::BonusType;
using zelnarok::fbs::BreakableType;
using zelnarok::fbs::ColorType;

/// One boss level: a short wait, then the boss (it never fires); the playback halts after it.
std::vector<uint8_t> bossLevelFile() {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions;
    actions.push_back(zelnarok::fbs::CreateAction(b, 0.5f, ActionType::Noop));
    actions.push_back(zelnarok::fbs::CreateAction(b, 0.5f, ActionType::BossZigzag, 0.5f, 0, 0, false, 0, 0,
                                                  0.5f, 0.8f, 0.5f, 0.8f, 0, BreakableType::Boss, 255,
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

TEST_F(BossContinueFlowTest, AContinueAfterTheBossFellWithTheLastShipCompletesTheGame) {
    acceptPrivacyOnDisk();
    launch();
    ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
    ASSERT_TRUE(TimelineLoader::getInstance()->loadFromBytes(bossLevelFile()));
    Config::getInstance()->updateX(GameScene::continuePrice);
    GameScene* game = startFirstLevel();
    ASSERT_NE(game, nullptr);
    Breakable* boss = nullptr;
    ASSERT_TRUE(waitUntil(5.0, [&] { return (boss = bossOf(game)) != nullptr; }));

    // The last ship is hit; a shot of it still in flight brings the boss down.
    game->lives = 0;
    game->hitShip();
    ASSERT_TRUE(game->shipDown);
    ASSERT_TRUE(game->hitUfo(boss, -1));
    ASSERT_TRUE(waitUntil(5.0, [&] { return visible(game->extraMenu); }));
    ASSERT_TRUE(tapWidget(GameScene::CONTINUE));
    EXPECT_TRUE(game->extraLifeUsed);

    GameOverScene* results = waitFor<GameOverScene>(60.0);
    ASSERT_NE(results, nullptr);
    const RunReport::Game* run = RunReport::getInstance()->getGame();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->continued);
    EXPECT_EQ(run->distance, 100);
}

} // namespace
} // namespace flowtest

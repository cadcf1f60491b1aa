#pragma once

// One whole game flown by the autopilot in this process, from a fresh director and fresh
// progress, on the real level file of the build.

#include "tests/game/GameSceneTestFixture.h"

#include "src/game/Autopilot.h"
#include "src/game/Breakable.h"
#include "src/scenes/GameOverScene.h"
#include "tests/flows/StateHash.h"

#include <memory>

namespace autopilottest {

struct Flight {
    bool reachedResults = false;
    bool sawBoss = false;
    int distance = 0;
    int lives = 0;
    bool continued = false;
    int64_t score = 0;
    int64_t finalScore = 0;
    int stars = 0;
    int continueTaps = 0;
    /// The level was played to its end (a boss level: the boss fell).
    bool won = false;
    /// Every ship lost, the last one of a lost game included.
    int shipsLost = 0;
    uint64_t frames = 0;
    /// The state the flight ended in: the running scene, the game's counters, the generator.
    uint64_t stateHash = 0;
};

inline bool hasBoss(engine::Node* layer) {
    for (engine::Node* child : layer->getChildren()) {
        auto* breakable = dynamic_cast<Breakable*>(child);
        if (breakable && breakable->type == BreakableType::Boss && breakable->getOpacity() > 0) {
            return true;
        }
    }
    return false;
}

/// Flies `level` with `weapon`, `seed` and `skill` until the results show (or `capSeconds` pass).
inline Flight fly(int level, WeaponType weapon, uint32_t seed, double capSeconds = 600.0,
                  AutopilotSkillLevel skill = AutopilotSkillLevel::Perfect) {
    Flight flight;
    testsupport::EngineHarness harness;
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    plugins::GameServices::setBackend(std::make_unique<gamescenetest::RecordingServices>());
    plugins::ReviewPrompt::setGDPR(false);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();
    LocalizedStrings::getInstance()->reload();
    TimelineLoader::getInstance()->unload();
    RunReport::getInstance()->clear();
    EXPECT_TRUE(TimelineLoader::getInstance()->load());
    engine::Random::shared().seed(seed);
    Config::getInstance()->currentLevel = level;

    engine::Scene* scene = GameScene::createScene(weapon);
    EXPECT_NE(scene, nullptr);
    if (!scene) {
        return flight;
    }
    harness.run(scene);
    auto* game = dynamic_cast<GameScene*>(scene->getChildren().front());
    {
        Autopilot autopilot;
        autopilot.setSkill(skill, seed);
        autopilot.start();
        const auto cap = static_cast<uint64_t>(capSeconds * 60.0);
        for (uint64_t frame = 0; frame < cap && !autopilot.isRunOver(); ++frame) {
            harness.stepFrames(1);
            if (frame % 30 == 0 && !flight.sawBoss && game && !autopilot.isRunOver()) {
                flight.sawBoss = hasBoss(game);
            }
        }
        flight.continueTaps = autopilot.getContinueTaps();
        flight.stateHash = statehash::of(testsupport::EngineHarness::runningScene(),
                                         autopilot.isRunOver() ? nullptr : game);
        autopilot.stop();
    }
    flight.frames = engine::Director::getInstance()->getTotalFrames();
    if (engine::Scene* running = testsupport::EngineHarness::runningScene()) {
        for (engine::Node* child : running->getChildren()) {
            flight.reachedResults = flight.reachedResults || dynamic_cast<GameOverScene*>(child) != nullptr;
        }
    }
    if (const RunReport::Game* report = RunReport::getInstance()->getGame()) {
        flight.distance = report->distance;
        flight.lives = report->lives;
        flight.continued = report->continued;
        flight.score = report->score;
        flight.finalScore = report->finalScore;
        flight.stars = report->stars;
        flight.shipsLost = static_cast<int>(report->losses.size());
        flight.won = report->won;
    }
    engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
    plugins::GameServices::setBackend(nullptr);
    engine::Audio::setInstance(nullptr);
    return flight;
}

/// Completed: the level won, the results shown, and the last ship never lost.
inline bool completed(const Flight& flight) {
    return flight.reachedResults && flight.won && flight.distance == 100 && !flight.continued &&
           flight.continueTaps == 0;
}

} // namespace autopilottest

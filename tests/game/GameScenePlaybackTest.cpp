/*
 * Plays short hand-built timelines through the game scene and checks what is released, when, and
 * where playback then stands. Each action waits its own time before it runs, while variables,
 * skips and loops change the path through the list. Tests start a level, step time, count the
 * breakables, and read current_action and the walker's variables and open loops. Further tests
 * cover the limits on live objects, the end of a level, boss levels with their epilogue, the music
 * and steering by drags. Many steps stop just before or just after an expected moment, so a
 * changed wait needs changed steps.
 */
#include "tests/game/GameSceneTestFixture.h"

#include "engine/base/RefPtr.h"
#include "src/data/LevelActions.h"
#include "src/data/LevelLimits.h"
#include "src/game/Breakable.h"
#include "src/game/MissileUfo.h"
#include "src/scenes/GameOverScene.h"

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace gamescenetest;

namespace {

// Has to match the tag the game gives to the ship's shots, which are counted by it.
constexpr int tagMissile = 4;

// The type decides what the numbers mean: count is the range of a RandomVariable draw or the
// passes of a LoopBegin, while value is what SkipUnlessEqual compares with and skip is how many
// actions it then jumps over. The wait keeps its default, so a caller that needs one sets it
// afterwards.
Act variableAction(ActionType type, const std::string& name, uint8_t count, uint8_t value = 0,
                   uint8_t skip = 0) {
    Act a;
    a.type = type;
    a.variable = name;
    a.count = count;
    a.value = value;
    a.skip = skip;
    return a;
}

TEST_F(GameSceneTest, FirstWaitHoldsTheFirstReleaseWhileTheShipStartsFiringAfterOneSecond) {
    ASSERT_NE(start({ufo(2.5f), ufo(100.0f)}, 2), nullptr);
    step(0.95);
    EXPECT_EQ(countTagged(tagMissile), 0);
    EXPECT_EQ(effectCount("sounds/hit.wav"), 0);
    step(0.1);
    EXPECT_GT(countTagged(tagMissile), 0);
    EXPECT_EQ(effectCount("sounds/hit.wav"), 1);
    // This brings the total to 2.40 s, just short of the first wait of 2.5 s, and the next 0.1 s
    // reaches the release.
    step(1.35);
    EXPECT_EQ(breakables(), 0);
    step(0.1);
    EXPECT_EQ(breakables(), 1);
    EXPECT_EQ(game->current_action, 1);
}

TEST_F(GameSceneTest, ZeroWaitsAfterAReleaseRunInTheSameFrame) {
    ASSERT_NE(start({ufo(1.0f), ufo(0.0f), ufo(0.0f), ufo(0.0f), ufo(50.0f)}, 5), nullptr);
    int frame = 0;
    // Goes frame by frame to stop right at the first release, since a longer step could hide
    // releases spread over several frames. The bound of 120 makes a missing release fail the test
    // instead of hanging it.
    while (breakables() == 0 && frame < 120) {
        frames(1);
        ++frame;
    }
    EXPECT_EQ(breakables(), 4);
    EXPECT_EQ(game->current_action, 4);
}

TEST_F(GameSceneTest, NegativeOrUndefinedWaitsDelayOnlyToTheNextFrame) {
    ASSERT_NE(start({ufo(0.5f), ufo(-3.0f), ufo(std::numeric_limits<float>::quiet_NaN()), noop(1000.0f)}, 4),
              nullptr);
    // The 0.05 s left after the first release cover the few frames that the two odd waits take.
    step(0.55);
    EXPECT_EQ(breakables(), 3);
    EXPECT_EQ(game->current_action, 3);
}

TEST_F(GameSceneTest, RandomVariableNeverRepeatsAndStaysInRange) {
    ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
    struct Case {
        uint8_t count;
        std::vector<int> allowed;
    };
    // A count of 0 draws 0, and a repeat of the stored value is bumped past it without a
    // modulo: 0, 1, 0, 1, ...
    for (const Case& c : {Case{3, {0, 1, 2}}, Case{1, {0}}, Case{0, {0, 1}}}) {
        SCOPED_TRACE(static_cast<int>(c.count));
        TimelineLoader::getInstance()->loadFromBytes(
            levelFile({variableAction(ActionType::RandomVariable, "v", c.count)}, 1));
        // The action belongs to the timeline just loaded, so it is fetched anew after each load.
        const auto* action = TimelineLoader::getInstance()->getTimeline()->actions()->Get(0);
        game->walker.variables.clear();
        std::vector<int> seen(3, 0);
        // -1 is no possible draw, so the first value cannot count as a repeat.
        int previous = -1;
        for (int i = 0; i < 300; ++i) {
            game->executeAction(action);
            const int v = game->walker.variables.at("v");
            ASSERT_NE(std::find(c.allowed.begin(), c.allowed.end(), v), c.allowed.end()) << v;
            // With a count of 1 there is just 0 to draw, so the same value has to come again and
            // again.
            if (c.count != 1) {
                ASSERT_NE(v, previous);
            }
            previous = v;
            // Counts how often each value came up: with 300 draws, an allowed value that is
            // missing points to a wrong range and not to chance.
            ++seen[static_cast<size_t>(v)];
        }
        for (int v : c.allowed) {
            EXPECT_GT(seen[static_cast<size_t>(v)], 0) << v;
        }
    }
}

TEST_F(GameSceneTest, ASecondCountZeroDrawStoresOneAndTheLevelBranchesOnIt) {
    // Each SkipUnlessEqual guards one release: the first draw stores 0, the second 1.
    struct Case {
        int draws;
        int releasedWhenZero;
        int releasedWhenOne;
    };
    // One draw leaves 0, two leave 1 and three are back at 0. With 0 the first guard matches and
    // its release runs, while the second guard skips its own; with 1 it is the other way round.
    for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 1, 0}}) {
        SCOPED_TRACE(c.draws);
        std::vector<Act> acts;
        for (int i = 0; i < c.draws; ++i) {
            acts.push_back(variableAction(ActionType::RandomVariable, "v", 0));
        }
        acts.push_back(variableAction(ActionType::SkipUnlessEqual, "v", 0, 0, 1));
        acts.push_back(ufo(0.0f));
        acts.push_back(variableAction(ActionType::SkipUnlessEqual, "v", 0, 1, 1));
        acts.push_back(ufo(0.0f));
        acts.push_back(noop(1000.0f));
        ASSERT_NE(start(acts, static_cast<int>(acts.size())), nullptr);
        step(0.5);
        EXPECT_EQ(breakables(), c.releasedWhenZero + c.releasedWhenOne);
        // releasedWhenOne is 1 exactly in the case where v ends as 1, so it also serves as the
        // expected value.
        EXPECT_EQ(game->walker.variables.at("v"), c.releasedWhenOne);
    }
}

TEST_F(GameSceneTest, RandomVariableFollowsTheSharedSeed) {
    ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
    TimelineLoader::getInstance()->loadFromBytes(
        levelFile({variableAction(ActionType::RandomVariable, "v", 7)}, 1));
    const auto* action = TimelineLoader::getInstance()->getTimeline()->actions()->Get(0);
    auto draw = [&](uint32_t seed) {
        engine::Random::shared().seed(seed);
        // A value left from an earlier run could trigger the no-repeat rule on the first draw and
        // change the list, even with the same seed.
        game->walker.variables.clear();
        std::vector<int> values;
        for (int i = 0; i < 20; ++i) {
            game->executeAction(action);
            values.push_back(game->walker.variables.at("v"));
        }
        return values;
    };
    // What replays rely on: each value is the next draw of the shared MT19937 (here an independent
    // one with the same seed), scaled onto 0..6, under the level's no-repeat rule.
    std::mt19937 independent(99);
    std::map<std::string, int> held;
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) {
        // Dropping the lowest bit leaves a 31-bit number, which is divided by 2^31 and multiplied
        // by 7. An r of 2^30 gives 0.5, then 3.5, which is cut to 3.
        const uint32_t r = independent() >> 1;
        const int drawn = static_cast<int>(static_cast<float>(r) * (1.0f / 2147483648.0f) * 7.0f);
        expected.push_back(storeRandomVariable(held, "v", drawn, 7));
    }
    EXPECT_EQ(draw(99), expected);
    // The same seed a second time has to give the same list, which shows that nothing carries over
    // between runs.
    EXPECT_EQ(draw(99), expected);
    EXPECT_NE(draw(100), expected);
}

TEST_F(GameSceneTest, SkipUnlessEqualComparesAnUnsetNameWithZeroAndSkipsTheWaitsToo) {
    struct Case {
        uint8_t value;
        int released;
    };
    // The unset name counts as 0. A value of 0 matches and both releases run; a value of 1 does
    // not, so one action is skipped and one release is left.
    for (const Case& c : {Case{0, 2}, Case{1, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.value));
        Act skip = variableAction(ActionType::SkipUnlessEqual, "never_set", 0, c.value, 1);
        skip.wait = 0.5f;
        ASSERT_NE(start({skip, ufo(0.0f), ufo(0.0f), noop(100.0f)}, 4), nullptr);
        step(0.6);
        EXPECT_EQ(breakables(), c.released);
        // The comparison has to leave the name in the map with 0, as at() throws for a name that
        // is absent.
        EXPECT_EQ(game->walker.variables.at("never_set"), 0);
        EXPECT_EQ(game->current_action, 3);
    }
}

TEST_F(GameSceneTest, LoopOfThreePassesReleasesSixWithTheBodyWaitBeforeEachPass) {
    Act begin = variableAction(ActionType::LoopBegin, "", 3);
    begin.wait = 0.5f;
    Act end = variableAction(ActionType::LoopEnd, "", 0);
    ASSERT_NE(start({begin, ufo(1.0f), ufo(0.0f), end, noop(1000.0f)}, 5), nullptr);
    // The 0.5 s before the loop are waited once and the 1 s of the body in each pass, so pairs
    // come at 1.5, 2.5 and 3.5 s. The steps stop 0.1 s before and after each of these, at 1.4,
    // 1.6, 2.4, 2.6, 3.4 and 3.6 s, and the last 5 s show that no fourth pass follows.
    const std::pair<double, int> expected[] = {{1.4, 0}, {0.2, 2}, {0.8, 2}, {0.2, 4},
                                               {0.8, 4}, {0.2, 6}, {5.0, 6}};
    for (const auto& [seconds, count] : expected) {
        step(seconds);
        EXPECT_EQ(breakables(), count);
    }
    EXPECT_EQ(game->walker.loops.depth(), 0u);
    EXPECT_EQ(game->current_action, 4);
}

TEST_F(GameSceneTest, NestedLoopsOfZeroWaitsPlayOnOverSeveralFramesInsteadOfStallingOne) {
    // 255 × 255 passes of zero waits: about 130,000 actions that once ran in a single frame (and
    // a third level of nesting, 33 million). They now go 10,000 a frame, in order.
    Act outer = variableAction(ActionType::LoopBegin, "", 255);
    Act inner = variableAction(ActionType::LoopBegin, "", 255);
    Act end = variableAction(ActionType::LoopEnd, "", 0);
    ASSERT_NE(start({noop(0.5f), outer, inner, noop(0.0f), end, end, ufo(0.0f), noop(1000.0f)}, 8), nullptr);
    step(0.5);
    int frame = 0;
    // Stops at the first frame that ends with the loops open. A playback that ran them to the end
    // in one frame would leave the depth at 0 and stop at the bound of 60.
    while (game->walker.loops.depth() == 0 && frame < 60) {
        frames(1);
        ++frame;
    }
    ASSERT_EQ(game->walker.loops.depth(), 2u) << "the loops had finished within their first frame";
    EXPECT_EQ(breakables(), 0);
    int more = 0;
    while (breakables() == 0 && more < 100) {
        frames(1);
        ++more;
    }
    EXPECT_EQ(breakables(), 1);
    // Each inner pass runs a noop and a LoopEnd, 255 × 255 × 2 = 130,050 actions, and each outer
    // pass adds its inner LoopBegin and its own LoopEnd, another 510. At 10,000 a frame that takes
    // 14 frames: the one found above and 13 more.
    EXPECT_EQ(more, 13);
    EXPECT_EQ(game->walker.loops.depth(), 0u);
    EXPECT_EQ(game->current_action, 7);
}

// 2,000 zero-wait releases at one spot once took 18 s in one frame: a burst now goes on at the
// next frames, levellimits::releasesPerFrame at a time and in order.
TEST_F(GameSceneTest, ABurstOfReleasesIsSpreadOverFrames) {
    std::vector<Act> acts{noop(0.5f)};
    acts.insert(acts.end(), 200, ufo(0.0f));
    acts.push_back(noop(1000.0f));
    ASSERT_NE(start(acts, static_cast<int>(acts.size())), nullptr);
    step(0.5);
    while (breakables() == 0) {
        frames(1);
    }
    const int perFrame = levellimits::releasesPerFrame;
    // The list fits a limit of 50 to 66 releases a frame: three full frames stay within the 200
    // and a fourth completes them. Another limit needs another list.
    for (int expected : {perFrame, 2 * perFrame, 3 * perFrame, 200}) {
        EXPECT_EQ(breakables(), expected);
        frames(1);
    }
    EXPECT_EQ(breakables(), 200);
    // Action 0 is the first wait and 1 to 200 are the releases, so playback now stands at the
    // closing wait.
    EXPECT_EQ(game->current_action, 201);
}

// Two nested loops of 255 passes around one release asked for 65,025 breakables (4.6 GB in the
// first frame): past levellimits::liveBreakables a release is refused and reported once.
TEST_F(GameSceneTest, ReleasesPastTheLiveBreakablesLimitAreRefused) {
    Act outer = variableAction(ActionType::LoopBegin, "", 255);
    Act inner = variableAction(ActionType::LoopBegin, "", 255);
    Act end = variableAction(ActionType::LoopEnd, "", 0);
    ASSERT_NE(start({noop(0.5f), outer, inner, ufo(0.0f), end, end, noop(1000.0f)}, 7), nullptr);
    ::testing::internal::CaptureStderr();
    step(0.5);
    // Enough frames to fill the limit at the full rate, and five more in which further releases
    // are asked for and refused.
    frames(levellimits::liveBreakables / levellimits::releasesPerFrame + 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(breakables(), levellimits::liveBreakables);
    // The class's own count has to agree with what is found in the scene, so a refused release may
    // not stay counted.
    EXPECT_EQ(Breakable::liveCount(), levellimits::liveBreakables);
    EXPECT_NE(err.find("a breakable refused"), std::string::npos) << err;
    // The playback itself goes on: the loops keep running through their passes.
    EXPECT_GT(game->walker.loops.depth(), 0u);
}

TEST_F(GameSceneTest, EnemyShotsPastTheLimitAreNotFired) {
    std::vector<engine::RefPtr<MissileUfo>> shots;
    // Asks for ten more than the limit. Holding the references keeps the created shots alive, so
    // that they go on counting against it.
    for (int i = 0; i < levellimits::liveEnemyShots + 10; ++i) {
        if (MissileUfo* shot = MissileUfo::create(BreakableType::EnemyShip)) {
            shots.emplace_back(shot);
        }
    }
    EXPECT_EQ(static_cast<int>(shots.size()), levellimits::liveEnemyShots);
    // The limit is shared between the kinds: a Ufo1 shot is refused although the live ones were
    // made for EnemyShip.
    EXPECT_EQ(MissileUfo::create(BreakableType::Ufo1), nullptr);
    // Giving up one reference and letting a frame pass frees one place.
    shots.pop_back();
    frames(1);
    EXPECT_NE(MissileUfo::create(BreakableType::Ufo1), nullptr);
}

TEST_F(GameSceneTest, LoopEndWithoutAnOpenLoopDoesNothing) {
    ASSERT_NE(start({noop(0.5f), variableAction(ActionType::LoopEnd, "", 0), ufo(0.0f), noop(1000.0f)}, 4),
              nullptr);
    step(0.6);
    EXPECT_EQ(breakables(), 1);
    EXPECT_EQ(game->current_action, 3);
}

TEST_F(GameSceneTest, AbsentEndIndexEndsTheLevelAfterItsFirstAction) {
    ASSERT_NE(start({ufo(0.5f), ufo(0.5f), ufo(0.5f)}, std::nullopt), nullptr);
    step(0.55);
    EXPECT_EQ(breakables(), 1);
    EXPECT_NE(labelWithText("LEVEL COMPLETED"), nullptr);
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/level_complete.wav");
    EXPECT_FALSE(audio.isMusicLooping());
    EXPECT_EQ(game->turboCount, 1);
    // The lap runs at double speed: its 8 s end after 4 s of real time, then a 0.5 s fade.
    step(3.9);
    // The lap began at 0.5 s and so ends at 4.5 s. The total here is 4.45 s, just before that, and
    // the next second covers both the end and the fade.
    EXPECT_EQ(runningLayer<GameOverScene>(), nullptr);
    step(1.0);
    EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
    EXPECT_EQ(RunReport::getInstance()->getGame()->distance, 100);
}

TEST_F(GameSceneTest, LevelEndReportsANewlyUnlockedLevelOnlyOnce) {
    for (bool alreadyUnlocked : {false, true}) {
        SCOPED_TRACE(alreadyUnlocked);
        // 0 stores level 1 as unlocked and 1 as locked. Finishing the level leaves it unlocked in
        // both cases, but nextLevelUnlocked is set just when this run made the change.
        Config::getInstance()->updateLe(1, alreadyUnlocked ? 0 : 1);
        ASSERT_NE(start({ufo(0.5f)}, 1), nullptr);
        step(0.6);
        EXPECT_EQ(game->nextLevelUnlocked, !alreadyUnlocked);
        EXPECT_FALSE(Config::getInstance()->getLe(1));
    }
}

TEST_F(GameSceneTest, BossLevelHaltsAtItsEndIndex) {
    ASSERT_NE(start({ufo(0.5f), ufo(1.0f), noop(1.0f)}, 1, true), nullptr);
    // The next action waits 1 s, so after 30 s it is the halt at the end index that keeps playback
    // at action 1.
    step(30.0);
    EXPECT_EQ(game->current_action, 1);
    EXPECT_EQ(breakables(), 1);
    EXPECT_EQ(labelWithText("LEVEL COMPLETED"), nullptr);
    EXPECT_EQ(runningLayer<GameOverScene>(), nullptr);
    EXPECT_EQ(game->turboCount, 0);
}

TEST_F(GameSceneTest, GameCompletePlaysTheEpilogueThenEndsTheRun) {
    ASSERT_NE(start({ufo(0.5f), noop(1.0f), ufo(2.0f)}, 1, true), nullptr);
    step(1.0);
    // A boss level stays halted at its end index, and this event is what takes it on from there to
    // the epilogue.
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameComplete");
    EXPECT_EQ(timeScale(), 0.5f);
    EXPECT_EQ(services->achievements, std::vector<std::string>{"achievement_machine_gun"});
    // 1 s at half speed, then the 10 s turbo lap at double speed.
    step(2.1);
    EXPECT_EQ(game->turboCount, 1);
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/level_complete.wav");
    step(5.0);
    EXPECT_NE(labelWithText("THE END"), nullptr);
    EXPECT_EQ(game->current_action, 2);
    EXPECT_EQ(breakables(), 1);
    // The lap's turbo has ended with it: the epilogue's last wait runs at normal speed.
    step(1.8);
    // The slow second and the lap end about 7 s after the event, and the last wait takes 2 s more.
    // At 7.1 + 1.8 = 8.9 s it is still running; at double speed it would have been over by 8 s.
    EXPECT_EQ(breakables(), 1);
    EXPECT_EQ(runningLayer<GameOverScene>(), nullptr);
    step(0.8);
    EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
    const RunReport::Game* report = RunReport::getInstance()->getGame();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->achievements, std::vector<std::string>{"achievement_machine_gun"});
}

TEST_F(GameSceneTest, GameCompleteWithoutEpilogueEndsTheRunAtOnce) {
    ASSERT_NE(start({ufo(0.5f)}, 1, true), nullptr);
    step(1.0);
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameComplete");
    // The same slow second and turbo lap as with an epilogue. No action is left after the end
    // index, so the results follow within the next 0.6 s.
    step(2.1 + 5.0);
    EXPECT_NE(labelWithText("THE END"), nullptr);
    step(0.6);
    EXPECT_NE(runningLayer<GameOverScene>(), nullptr);
}

TEST_F(GameSceneTest, MissingTimelinePlaysNothingAndTheShipStillFlies) {
    TimelineLoader::getInstance()->loadFromBytes(levelFile({ufo(0.5f)}, 1));
    // The scene is built by hand here, so that the current level can be one for which the loaded
    // bytes give no timeline.
    Config::getInstance()->currentLevel = 3;
    engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun);
    ASSERT_NE(scene, nullptr);
    harness.run(scene);
    // Set by hand because start() was not used; the helpers and checks below go through it.
    game = dynamic_cast<GameScene*>(scene->getChildren().front());
    step(5.0);
    EXPECT_EQ(breakables(), 0);
    EXPECT_GT(countTagged(tagMissile), 0);
    EXPECT_EQ(labelWithText("LEVEL COMPLETED"), nullptr);
}

TEST_F(GameSceneTest, BossEventSwitchesToTheBossMusic) {
    ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/soundtrack.wav");
    EXPECT_TRUE(game->musicPlaying);
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameBoss");
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/boss.wav");
    EXPECT_TRUE(audio.isMusicLooping());
}

// --- steering ------------------------------------------------------------------------------------

TEST_F(GameSceneTest, DragsSteerTheShipByTheirLengthTowardsTheirHorizontalSide) {
    struct Case {
        int swipe;
        engine::Vec2 drag;
        float expectedDx;
    };
    // The ship moves by the drag's length times the swipe speed times the width of 540, towards
    // the side the drag points to. (-10, 0) gives 10 × 0.003 × 540 = 16.2 to the left, and (3, -4)
    // has length 5 and gives 10.8 to the right. A drag straight up moves it to the right.
    const Case cases[] = {
        {0, {0.0f, 20.0f}, 20.0f * 0.002f * 540.0f},
        {1, {-10.0f, 0.0f}, -16.2f},
        {2, {3.0f, -4.0f}, 5.0f * 0.004f * 540.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swipe);
        engine::Settings::getInstance()->setIntegerForKey("swipe", c.swipe);
        ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
        frames(1);
        const engine::Vec2 before = game->ship->getPosition();
        const engine::Vec2 from{200.0f, 300.0f};
        harness.touchBegan(from);
        harness.touchMoved(from + c.drag);
        frames(1);
        harness.touchEnded(from + c.drag);
        EXPECT_NEAR(game->ship->getPositionX() - before.x, c.expectedDx, 1e-3f);
        EXPECT_EQ(game->ship->getPositionY(), before.y);
    }
}

TEST_F(GameSceneTest, TheShipNeverLeavesItsLimitsAndIsNotSteeredWhileDown) {
    ASSERT_NE(start({noop(1000.0f)}, 1), nullptr);
    frames(1);
    harness.touchBegan({270.0f, 300.0f});
    harness.touchMoved({270.0f + 5000.0f, 300.0f});
    frames(1);
    EXPECT_FLOAT_EQ(game->ship->getPositionX(), game->maxShipX);
    harness.touchMoved({270.0f - 5000.0f, 300.0f});
    frames(1);
    EXPECT_FLOAT_EQ(game->ship->getPositionX(), game->minShipX);
    // The limits lie 5% of the width of 540 in from each side: 27 and 540 - 27 = 513.
    EXPECT_FLOAT_EQ(game->minShipX, 27.0f);
    EXPECT_FLOAT_EQ(game->maxShipX, 513.0f);
    // The ship stands at its left limit, so a drag back towards the middle would show at once if a
    // ship that is down were still steered.
    game->shipDown = true;
    harness.touchMoved({270.0f, 300.0f});
    frames(1);
    EXPECT_FLOAT_EQ(game->ship->getPositionX(), game->minShipX);
}

} // namespace

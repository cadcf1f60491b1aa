#pragma once

// One game scene per test: a headless 540 x 960 director, recording audio, a game service that
// keeps what it is asked, fresh progress, strings and run report, and a level built in the test.

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/review/ReviewPrompt.h"
#include "schema/levels_generated.h"
#include "src/app/RunReport.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "src/game/Ship.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gamescenetest {

/// A game service that keeps every achievement and score it is given and answers nothing.
class RecordingServices : public plugins::GameServicesBackend {
public:
    void setGDPR(bool) override {}
    bool init() override { return true; }
    void setListener(plugins::GameServicesListener* value) override { listener = value; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    void signIn(bool) override {}
    void signOut() override {}
    bool isSignedIn() const override { return signedIn; }
    void submitScore(const std::string& board, int64_t score) override { scores.push_back({board, score}); }
    void showLeaderboard(const std::string&) override {}
    void unlockAchievement(const std::string& id) override { achievements.push_back(id); }
    void showAchievements() override {}
    void saveGame(const std::string&, const uint8_t*, size_t) override {}
    void loadGame(const std::string&) override {}

    // Kept so that a test can call the listener itself; no method here does.
    plugins::GameServicesListener* listener = nullptr;
    // signIn and signOut leave this unchanged, so a test that needs a signed-in player sets it
    // directly.
    bool signedIn = false;
    std::vector<std::string> achievements;
    std::vector<std::pair<std::string, int64_t>> scores;
};

/// The fields of one level action a test cares about; the rest read as defaults. By default a
/// meteoroid parked at the top left, out of the ship's line of fire.
struct Act {
    float wait = 0.0f;
    ActionType type = ActionType::Line;
    std::string variable;
    uint8_t value = 0;
    uint8_t count = 0;
    uint8_t skip = 0;
    BreakableType breakable = BreakableType::Meteoroid;
    uint8_t health = 1;
    BonusType bonus = BonusType::None;
    float startDelay = 0.0f;
    // Start and end are the same point, so the default Line action goes nowhere during its long
    // duration.
    float fromX = 0.1f, fromY = 0.9f, toX = 0.1f, toY = 0.9f;
    float duration = 1000.0f;
};

inline Act noop(float wait = 0.0f) {
    Act a;
    a.wait = wait;
    a.type = ActionType::Noop;
    return a;
}

// Despite the name, this is the default Act with a wait: a meteoroid on a Line action.
inline Act ufo(float wait = 0.0f) {
    Act a;
    a.wait = wait;
    return a;
}

/// A level file of one timeline; `endIndex` empty leaves the field absent.
inline std::vector<uint8_t> levelFile(const std::vector<Act>& acts, std::optional<int> endIndex,
                                      bool bossLevel = false) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions;
    for (const Act& a : acts) {
        // A zero offset makes FlatBuffers leave the field out. A string has to be finished before
        // the table that refers to it is begun, hence its creation ahead of CreateAction.
        auto name = a.variable.empty() ? 0 : b.CreateString(a.variable);
        // The arguments are positional and many share a type, so a swapped pair still compiles.
        // The constants between startDelay and duration are the two angles, keepRadius and radius;
        // the zero after toY is the amplitude.
        actions.push_back(zelnarok::fbs::CreateAction(
            b, a.wait, a.type, a.startDelay, 0, 0, false, 0, a.duration, a.fromX, a.fromY, a.toX, a.toY, 0,
            a.breakable, a.health, a.bonus, ColorType::None, false, 0, name, a.value, a.count, a.skip));
    }
    // FlatBuffers can't nest objects under construction, so the vector is complete before
    // TimelineBuilder opens its table.
    auto vector = b.CreateVector(actions);
    zelnarok::fbs::TimelineBuilder timeline(b);
    timeline.add_actions(vector);
    if (endIndex) {
        timeline.add_end_index(*endIndex);
    }
    timeline.add_boss_level(bossLevel);
    auto t = timeline.Finish();
    // The single timeline sits at index 0, which is the level startScene selects.
    b.Finish(zelnarok::fbs::CreateTimelines(b, b.CreateVector(std::vector{t})));
    // The builder frees its buffer when this function returns, so the bytes are copied out.
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        auto backend = std::make_unique<RecordingServices>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        services = backend.get();
        plugins::GameServices::setBackend(std::move(backend));
        plugins::ReviewPrompt::setGDPR(false);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        LocalizedStrings::getInstance()->reload();
        // Drops any level an earlier test loaded; a test must call start, or load timelines itself
        // before startScene.
        TimelineLoader::getInstance()->unload();
        RunReport::getInstance()->clear();
        // A fixed seed makes draws from the shared generator repeat from one run to the next.
        engine::Random::shared().seed(1234);
    }
    void TearDown() override {
        // The scheduler is shared through the director, so a slowed or quickened game would
        // otherwise carry over into the next test.
        engine::Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        plugins::GameServices::setBackend(nullptr);
        // The audio member is destroyed after TearDown, so the global pointer to it is cleared
        // while it is still valid.
        engine::Audio::setInstance(nullptr);
    }

    /// Loads the level as level 0 and runs a new game scene on it.
    GameScene* start(const std::vector<Act>& acts, std::optional<int> endIndex, bool bossLevel = false,
                     WeaponType weapon = WeaponType::MachineGun) {
        // ASSERT macros need a function returning void, so a failed load is recorded here and the
        // scene is still started.
        EXPECT_TRUE(TimelineLoader::getInstance()->loadFromBytes(levelFile(acts, endIndex, bossLevel)));
        return startScene(weapon);
    }
    GameScene* startScene(WeaponType weapon = WeaponType::MachineGun) {
        Config::getInstance()->currentLevel = 0;
        engine::Scene* scene = GameScene::createScene(weapon, designer);
        EXPECT_NE(scene, nullptr);
        if (!scene) {
            return nullptr;
        }
        harness.run(scene);
        // Expects the game layer to be the scene's first child. With another type there, the cast
        // gives null, which callers catch by checking the result.
        game = dynamic_cast<GameScene*>(scene->getChildren().front());
        return game;
    }

    void step(double seconds) { harness.stepSeconds(seconds); }
    void frames(uint64_t n) { harness.stepFrames(n); }
    static float timeScale() { return engine::Director::getInstance()->getScheduler()->getTimeScale(); }

    /// Direct children of the game layer carrying `tag`.
    int countTagged(int tag) const {
        int n = 0;
        for (engine::Node* child : game->getChildren()) {
            n += child->getTag() == tag ? 1 : 0;
        }
        return n;
    }
    // The same tag value as tagBreakable in the run test; the two must change together.
    int breakables() const { return countTagged(8); }

    /// A bitmap-font label showing exactly `text` anywhere under the running scene.
    static engine::LabelAtlas* labelWithText(const std::string& text) {
        engine::LabelAtlas* found = nullptr;
        if (engine::Scene* scene = testsupport::EngineHarness::runningScene()) {
            scene->walkInDrawOrder([&](engine::Node* node) {
                auto* label = dynamic_cast<engine::LabelAtlas*>(node);
                // The walk visits every node even after a match, so the check on found keeps the
                // first label in draw order.
                if (!found && label && label->getString() == text) {
                    found = label;
                }
            });
        }
        return found;
    }

    std::vector<std::string> effects() const { return audio.getPlayedEffects(); }
    int effectCount(const std::string& path) const {
        int n = 0;
        for (const auto& e : audio.getPlayedEffects()) {
            n += e == path ? 1 : 0;
        }
        return n;
    }

    /// The class name of the running scene's content.
    template <class T> static T* runningLayer() {
        // Returns the first direct child that is a T or derives from it, and null when there is
        // none. The run test relies on that null to keep playing until the results appear.
        engine::Scene* scene = testsupport::EngineHarness::runningScene();
        if (!scene || scene->getChildren().empty()) {
            return nullptr;
        }
        for (engine::Node* child : scene->getChildren()) {
            if (T* typed = dynamic_cast<T*>(child)) {
                return typed;
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the harness outlives audio. Whatever it shuts
    // down then must no longer reach the recorder, which TearDown has already detached.
    testsupport::EngineHarness harness;
    engine::RecordingAudioEngine audio;
    // Not owned: the backend was handed to GameServices, so use this only until TearDown replaces
    // it.
    RecordingServices* services = nullptr;
    GameScene* game = nullptr;
    /// What the games this fixture starts are asked as designer runs (nothing by default).
    DesignerOptions designer;
};

/// Counts a custom event while alive.
class EventCounter {
public:
    explicit EventCounter(const std::string& name) {
        // The callback captures this object's address, which is why copying is disabled and the
        // destructor removes the listener.
        listener = engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            name, [this](engine::EventCustom*) { ++count; });
    }
    ~EventCounter() { engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    int count = 0;

private:
    engine::EventListenerCustom* listener = nullptr;
};

} // namespace gamescenetest

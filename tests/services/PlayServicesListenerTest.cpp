/*
 * Checks how PlayServicesListener turns answers from the game service into engine events and into
 * changes to the progress that Config holds. One fixture installs a recording backend and calls
 * the bridge's callbacks directly; the other sends requests through GameServices to the local
 * service and steps the engine until the answers arrive. In both, dispatcher listeners append
 * event names to a vector, so a test can compare exactly what was sent and in which order. Config,
 * the bridge and the game service are shared between tests, so each SetUp resets them before it
 * subscribes.
 */
#include "src/services/PlayServicesListener.h"

#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/game_services/LocalGameServices.h"
#include "src/data/Config.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both fixtures subscribe to each of these names, which lets an exact comparison of the events
// vector catch an extra event as well as a missing one. An event not listed here goes unnoticed by
// the tests.
const char* const allEvents[] = {
    "EventConnectionSignedIn", "EventConnectionSignedOut", "EventConnectionError", "EventGameLoadOk",
    "EventGameLoadFailed",     "EventGameSaveOk",          "EventGameSaveFailed"};

/// Records what the bridge asks of the game service.
class RecordingBackend : public plugins::GameServicesBackend {
public:
    void setGDPR(bool) override {}
    bool init() override { return true; }
    void setListener(plugins::GameServicesListener* l) override { listener = l; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    void signIn(bool) override {}
    void signOut() override {}
    // Answers from a plain flag that the test sets, so the signed-in state can change without a
    // sign-in or its events.
    bool isSignedIn() const override { return signedIn; }
    void submitScore(const std::string&, int64_t) override {}
    void showLeaderboard(const std::string&) override {}
    // Keeps each request, repeats included, so a test can count unlocks as well as check the name.
    void unlockAchievement(const std::string& name) override { unlocked.push_back(name); }
    void showAchievements() override {}
    void saveGame(const std::string&, const uint8_t*, size_t) override {}
    void loadGame(const std::string&) override {}

    plugins::GameServicesListener* listener = nullptr;
    bool signedIn = false;
    std::vector<std::string> unlocked;
};

// A file that cannot be opened gives an empty vector rather than an error, so callers find out
// through the comparison or validity check that follows.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.run(engine::Scene::create());
        auto backend = std::make_unique<RecordingBackend>();
        // The raw pointer is taken before ownership moves to GameServices on the next line. It may
        // be used only while that backend stays installed, which is until TearDown.
        recording = backend.get();
        plugins::GameServices::setBackend(std::move(backend));
        bridge = PlayServicesListener::getInstance();
        config = Config::getInstance();
        // The reopen, bridge reset and load come before the listeners are added, so each test
        // starts from default progress and an empty events list.
        config->reopen();
        bridge->reset();
        config->loadFbs();
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : allEvents) {
            dispatcher->addCustomEventListener(name, [this](engine::EventCustom* e) {
                events.push_back(e->getEventName());
                // Reads the star count while the event is being dispatched. That is how a test can
                // tell whether the progress changed before or after the event was sent.
                starsSeen.push_back(config->getSrats());
            });
        }
    }
    void TearDown() override {
        // Takes the recording backend out of the shared service, so recording must not be used
        // after this line.
        plugins::GameServices::setBackend(nullptr);
        config->reopen();
    }

    /// A progress image that differs from the default one: 7 stars, level 1 open, best 4200.
    std::vector<uint8_t> otherProgress() {
        // This has to be a copy: the updates below change the bytes that getConfBytes() gives, and
        // the original is needed to undo them.
        const std::vector<uint8_t> original(config->getConfBytes(),
                                            config->getConfBytes() + config->getConfSize());
        config->updateX(7);
        config->updateLe(1, 0);
        config->updateBs(0, 4200);
        std::vector<uint8_t> changed(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
        // Puts the earlier progress back, so the caller gets a changed image while Config still
        // holds what it held before. A test that then loads the image sees a real difference.
        config->setConfData(original.data(), static_cast<int>(original.size()));
        return changed;
    }

    std::vector<uint8_t> progressBytes() const {
        // The braces hold two pointers, which cannot become bytes, so this picks the vector's
        // range constructor and copies the whole image.
        return {config->getConfBytes(), config->getConfBytes() + config->getConfSize()};
    }

    testsupport::EngineHarness harness;
    RecordingBackend* recording = nullptr;
    PlayServicesListener* bridge = nullptr;
    Config* config = nullptr;
    std::vector<std::string> events;
    std::vector<int> starsSeen;
};

TEST_F(BridgeTest, ConnectionStatusesBecomeEvents) {
    struct Case {
        int status;
        std::vector<std::string> expected;
    };
    // 999 and 1003 lie just outside the handled statuses and must send nothing. 1001 is left to
    // the sign-out test because it also resets the progress.
    const Case cases[] = {
        {1000, {"EventConnectionSignedIn"}}, {1002, {"EventConnectionError"}}, {999, {}}, {1003, {}}};
    for (const Case& c : cases) {
        events.clear();
        bridge->onConnectionStatusChanged(c.status);
        EXPECT_EQ(events, c.expected) << "status " << c.status;
    }
}

TEST_F(BridgeTest, SignOutEventComesBeforeTheProgressIsReset) {
    config->updateX(9);
    // Writes the 9 stars to the file first, so that the reload at the end can show the sign-out
    // replaced the file and not only the progress in memory.
    config->saveFbs();
    bridge->onConnectionStatusChanged(1001);
    ASSERT_EQ(events, std::vector<std::string>{"EventConnectionSignedOut"});
    // The listener saw 9 stars during the event, while the next line finds 0 afterwards: the event
    // goes out first, and the reset follows.
    EXPECT_EQ(starsSeen.front(), 9);
    EXPECT_EQ(config->getSrats(), 0);
    EXPECT_TRUE(config->isCloudSaveUnloaded());
    // What was reset is kept beside the file.
    const std::vector<uint8_t> kept = readFile(config->getFilePath() + Config::signedOutSuffix);
    EXPECT_TRUE(Config::isValidProgress(kept.data(), kept.size()));
    // The file holds the defaults too.
    Config::getInstance()->reopen();
    // Loads again after reopen(), so the zero checked next comes from the file and not from values
    // still in memory.
    config->loadFbs();
    EXPECT_EQ(config->getSrats(), 0);
}

TEST_F(BridgeTest, BeatTheScoreNeedsAHundredThousandAndABestEver) {
    struct Case {
        int64_t score;
        bool ever, week, day;
        bool unlocks;
    };
    // Both conditions are tested apart: 99999 fails although it is a best in all three periods,
    // 100000 passes on the all-time best alone, and 150000 fails when it is only a weekly or only
    // a daily best.
    const Case cases[] = {{99999, true, true, true, false},
                          {100000, true, false, false, true},
                          {150000, false, true, false, false},
                          {150000, false, false, true, false}};
    for (const Case& c : cases) {
        recording->unlocked.clear();
        bridge->onScoreSubmitted("leaderboard_high_scores", c.score, c.ever, c.week, c.day);
        EXPECT_EQ(recording->unlocked.size(), c.unlocks ? 1u : 0u) << c.score;
        if (c.unlocks && !recording->unlocked.empty()) {
            EXPECT_EQ(recording->unlocked.front(), "achievement_beat_the_score");
        }
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(BridgeTest, SaveOutcomesBecomeEventsAndAFailureMarksTheProgressUnsavedAgain) {
    // Starts from false so that each outcome shows: a successful save must leave the flag alone,
    // and the failed one must set it back to true.
    config->unsavedToCloud = false;
    bridge->onGameSaved(true, "");
    EXPECT_FALSE(config->unsavedToCloud);
    bridge->onGameSaved(false, "offline");
    EXPECT_TRUE(config->unsavedToCloud);
    EXPECT_EQ(events, (std::vector<std::string>{"EventGameSaveOk", "EventGameSaveFailed"}));
}

TEST_F(BridgeTest, LoadedGameReplacesAndSavesTheProgress) {
    const std::vector<uint8_t> cloud = otherProgress();
    config->unsavedToCloud = true;
    plugins::SavedGame game{"GameSave", cloud};
    bridge->onGameLoaded(&game, "");
    EXPECT_EQ(events, std::vector<std::string>{"EventGameLoadOk"});
    EXPECT_EQ(progressBytes(), cloud);
    // The test never calls saveFbs() after the load, so matching file bytes prove that the bridge
    // itself wrote the loaded progress to disk.
    EXPECT_EQ(readFile(config->getFilePath()), cloud);
    EXPECT_EQ(config->getSrats(), 7);
    EXPECT_FALSE(config->getLe(1));
    EXPECT_EQ(config->getBs(0), 4200);
    EXPECT_FALSE(config->unsavedToCloud);
    EXPECT_TRUE(bridge->gameLoaded);
}

TEST_F(BridgeTest, RefusedLoadsLeaveTheProgressUntouched) {
    const std::vector<uint8_t> valid = otherProgress();
    const std::vector<uint8_t> truncated(valid.begin(), valid.begin() + valid.size() / 2);
    const std::vector<uint8_t> garbage(64, 0xAB);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // The first case has valid bytes, so only its error text can cause the refusal. The other four
    // carry no error, so their bytes alone must be refused, down to an empty image.
    const Case cases[] = {{"valid bytes with an error", valid, "network error"},
                          {"truncated", truncated, ""},
                          {"garbage", garbage, ""},
                          {"empty", {}, ""},
                          {"three bytes", {1, 2, 3}, ""}};
    // Uses 3 stars rather than the defaults, in memory and on disk, so a refused load that fell
    // back to default progress would fail the comparisons below.
    config->updateX(3);
    config->saveFbs();
    const std::vector<uint8_t> before = progressBytes();
    const std::vector<uint8_t> fileBefore = readFile(config->getFilePath());
    for (const Case& c : cases) {
        events.clear();
        plugins::SavedGame game{"GameSave", c.bytes};
        bridge->onGameLoaded(&game, c.error);
        EXPECT_EQ(events, std::vector<std::string>{"EventGameLoadFailed"}) << c.what;
        EXPECT_EQ(progressBytes(), before) << c.what;
        EXPECT_EQ(readFile(config->getFilePath()), fileBefore) << c.what;
        EXPECT_TRUE(config->unsavedToCloud) << c.what;
    }
    EXPECT_FALSE(bridge->gameLoaded);
}

TEST_F(BridgeTest, AnswersThatShowWhatTheCloudHoldsLiftTheSignOutGuard) {
    const std::vector<uint8_t> cloud = otherProgress();
    const plugins::SavedGame game{"GameSave", cloud};
    struct Case {
        const char* answer;
        std::function<void()> deliver;
        bool lifted;
    };
    // A null game with an empty error means the service answered and had no save, which lifts the
    // guard just as a loaded game does. With an error text the cloud's content is still unknown,
    // so the guard stays.
    const Case cases[] = {
        {"a loaded game", [&] { bridge->onGameLoaded(&game, ""); }, true},
        {"no saved game", [&] { bridge->onGameLoaded(nullptr, ""); }, true},
        {"a failed load", [&] { bridge->onGameLoaded(nullptr, "offline"); }, false},
        {"a save", [&] { bridge->onGameSaved(true, ""); }, true},
        {"a failed save", [&] { bridge->onGameSaved(false, "offline"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Set again for each case, since an earlier answer may have lifted it.
        config->setCloudSaveUnloaded(true);
        c.deliver();
        EXPECT_EQ(config->isCloudSaveUnloaded(), !c.lifted);
    }
}

TEST_F(BridgeTest, LoadWithoutAGameFailsOnlyUntilTheFirstSuccess) {
    // No game has been loaded since the bridge was reset, so even an answer without an error text
    // is reported as a failure. After the successful load below, the same call sends nothing.
    bridge->onGameLoaded(nullptr, "");
    EXPECT_EQ(events, std::vector<std::string>{"EventGameLoadFailed"});

    const std::vector<uint8_t> cloud = otherProgress();
    plugins::SavedGame game{"GameSave", cloud};
    bridge->onGameLoaded(&game, "");
    events.clear();

    bridge->onGameLoaded(nullptr, "");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(progressBytes(), cloud);
    // A failure that names its error still reaches the waiting scene.
    bridge->onGameLoaded(nullptr, "offline");
    EXPECT_EQ(events, std::vector<std::string>{"EventGameLoadFailed"});
}

TEST_F(BridgeTest, ConfigAsksTheGameServiceWhetherSomeoneIsSignedIn) {
    EXPECT_FALSE(config->isSignedIn());
    recording->signedIn = true;
    EXPECT_TRUE(config->isSignedIn());
}

/// The bridge over the shipped local service, answers arriving through the scheduler.
class LocalServiceBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.run(engine::Scene::create());
        // With no backend of its own set, GameServices works through the local service, which is
        // then reset, initialised and given the bridge as its listener before any request.
        plugins::GameServices::setBackend(nullptr);
        local().reset();
        config = Config::getInstance();
        config->reopen();
        PlayServicesListener::getInstance()->reset();
        config->loadFbs();
        plugins::GameServices::setGDPR(true);
        plugins::GameServices::init();
        plugins::GameServices::setListener(PlayServicesListener::getInstance());
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : allEvents) {
            dispatcher->addCustomEventListener(
                name, [this](engine::EventCustom* e) { events.push_back(e->getEventName()); });
        }
    }
    void TearDown() override {
        local().reset();
        config->reopen();
    }
    static plugins::LocalGameServices& local() { return plugins::GameServices::local(); }
    // Requests are answered from the scheduler, so a test must step the engine after each one
    // before it looks at events or progress.
    void settle() { harness.stepSeconds(1.0); }

    testsupport::EngineHarness harness;
    Config* config = nullptr;
    std::vector<std::string> events;
};

TEST_F(LocalServiceBridgeTest, SaveThenLoadBringsTheSameProgressBack) {
    plugins::GameServices::signIn(true);
    settle();
    ASSERT_TRUE(config->isSignedIn());
    config->updateX(12);
    config->updateBs(2, 777);
    const std::vector<uint8_t> saved(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
    plugins::GameServices::saveGame("GameSave", config->getConfBytes(), config->getConfSize());
    settle();
    // Moves the progress away from the saved image; otherwise the final comparison would hold even
    // if the load did nothing.
    config->updateX(-12);
    plugins::GameServices::loadGame("GameSave");
    settle();
    EXPECT_EQ(events,
              (std::vector<std::string>{"EventConnectionSignedIn", "EventGameSaveOk", "EventGameLoadOk"}));
    EXPECT_EQ(std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()),
              saved);
    EXPECT_EQ(config->getSrats(), 12);
}

TEST_F(LocalServiceBridgeTest, SigningOutResetsTheProgress) {
    plugins::GameServices::signIn(true);
    settle();
    config->updateX(5);
    config->saveFbs();
    plugins::GameServices::signOut();
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"EventConnectionSignedIn", "EventConnectionSignedOut"}));
    EXPECT_FALSE(config->isSignedIn());
    EXPECT_EQ(config->getSrats(), 0);
}

TEST_F(LocalServiceBridgeTest, HighTotalUnlocksBeatTheScoreOnce) {
    // A fixed time keeps the result independent of the day the test runs.
    local().setClock([] { return int64_t{1'800'000'000}; });
    plugins::GameServices::signIn(true);
    settle();
    // 120000 is over the 100000 limit and is the first score after the reset, so it counts as an
    // all-time best. The service reports it to the bridge, whose unlock request ends up in the
    // service's own store.
    plugins::GameServices::submitScore("leaderboard_high_scores", 120000);
    settle();
    const auto& unlocked = local().getStore().getAchievements();
    EXPECT_EQ(unlocked.count("achievement_beat_the_score"), 1u);
}

TEST_F(LocalServiceBridgeTest, InjectedFaultsArriveAsFailureEvents) {
    struct Case {
        const char* faults;
        std::vector<std::string> expected;
    };
    // Each case expects three events, one per request, in the order sign-in, save, load. No case
    // completes a load, so a missing game is still reported as a failure throughout.
    const Case cases[] = {
        {"signin", {"EventConnectionError", "EventGameSaveFailed", "EventGameLoadFailed"}},
        {"save", {"EventConnectionSignedIn", "EventGameSaveFailed", "EventGameLoadFailed"}},
        {"load", {"EventConnectionSignedIn", "EventGameSaveOk", "EventGameLoadFailed"}},
        {"offline", {"EventConnectionError", "EventGameSaveFailed", "EventGameLoadFailed"}}};
    for (const Case& c : cases) {
        // Starts each case from a clean service, so a sign-in, save or fault from the previous one
        // cannot affect it. The listener is attached again after init().
        local().reset();
        local().init();
        local().setListener(PlayServicesListener::getInstance());
        local().setFaults(plugins::ServiceFaults::parse(c.faults));
        // Taken before the requests, to show that neither a failed request nor a successful save
        // alters the local progress.
        const std::vector<uint8_t> before(config->getConfBytes(),
                                          config->getConfBytes() + config->getConfSize());
        events.clear();
        plugins::GameServices::signIn(true);
        settle();
        plugins::GameServices::saveGame("GameSave", config->getConfBytes(), config->getConfSize());
        settle();
        plugins::GameServices::loadGame("GameSave");
        settle();
        EXPECT_EQ(events, c.expected) << c.faults;
        EXPECT_EQ(
            std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()),
            before)
            << c.faults;
    }
}

} // namespace

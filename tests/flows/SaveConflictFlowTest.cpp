// The save scene when the cloud copy was changed by another device: the choice in words, and
// whichever copy the player gives up kept beside the progress file.

#include "engine/platform/FileUtils.h"
#include "engine/ui/RichText.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "src/scenes/SaveGameScene.h"
#include "tests/flows/FlowFixture.h"
#include "tests/support/FaultyFiles.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace flowtest;

/// A signed-in service whose cloud copy always differs; it answers when the test says so.
class ConflictingService : public plugins::GameServicesBackend {
public:
    void setGDPR(bool) override {}
    bool init() override { return true; }
    void setListener(plugins::GameServicesListener* value) override { listener = value; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    void signIn(bool) override {}
    void signOut() override {}
    bool isSignedIn() const override { return true; }
    void submitScore(const std::string&, int64_t) override {}
    void showLeaderboard(const std::string&) override {}
    void unlockAchievement(const std::string&) override {}
    void showAchievements() override {}
    // Copies the bytes, because the conflict is reported only when answer() runs and the caller's
    // buffer need not last until then. Nothing reaches the listener from inside this call.
    void saveGame(const std::string& name, const uint8_t* bytes, size_t size) override {
        saved.assign(bytes, bytes + size);
        // Answered later, as a service does: the scene listens once it runs.
        pending = [this, name] { listener->onSavedGameConflict({name, saved}, {name, cloud}); };
    }
    void answer() {
        // The call is taken out and the member cleared before it runs, so a saveGame made from
        // within the callback can store a new pending call without destroying the one running. The
        // explicit null also makes a second answer() do nothing, since a moved-from std::function
        // has no specified content.
        auto call = std::move(pending);
        pending = nullptr;
        if (call) {
            call();
        }
    }
    void loadGame(const std::string&) override {}
    // Notes the choice, then answers before returning, unlike saveGame: keeping this device's copy
    // reports a finished save, taking the cloud's hands over its bytes as a loaded game.
    void resolveSavedGameConflict(const std::string& name, bool keepThisDevice) override {
        choices.push_back(keepThisDevice);
        if (keepThisDevice) {
            listener->onGameSaved(true, "");
        } else {
            // Lives on the stack, so the listener may use the pointer only during the callback.
            plugins::SavedGame game{name, cloud};
            listener->onGameLoaded(&game, "");
        }
    }

    // Not owned. It must be set before answer() or a resolve, as both call through it without a
    // check.
    plugins::GameServicesListener* listener = nullptr;
    std::vector<uint8_t> cloud;
    std::vector<uint8_t> saved;
    // One entry for each resolve request, true for this device's copy; empty means the service was
    // never told of a choice.
    std::vector<bool> choices;
    std::function<void()> pending;
};

// Each test starts with the conflict already reported to a running save scene, and with both
// copies' bytes at hand to compare against.
class SaveConflictFlowTest : public FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        acceptPrivacyOnDisk();
        launch();
        ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
        // The cloud's copy: another device's progress, with more stars.
        Config* config = Config::getInstance();
        // Taken before the progress is changed below, so that the same bytes can be put back once
        // the cloud's copy has been made from them.
        const std::vector<uint8_t> mine(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
        config->updateX(25);
        cloudBytes.assign(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
        ASSERT_TRUE(config->setConfData(mine.data(), static_cast<int>(mine.size())));
        deviceBytes = mine;
        auto backend = std::make_unique<ConflictingService>();
        // The raw pointer is taken before the move, which hands ownership to GameServices; the
        // tests steer the service through it.
        service = backend.get();
        service->cloud = cloudBytes;
        plugins::GameServices::setBackend(std::move(backend));
        plugins::GameServices::setListener(PlayServicesListener::getInstance());
        Routes::go(Routes::make(Routes::installed().saveGame, Routes::RETURN_TO_MENU));
        scene = waitFor<SaveGameScene>(2.0);
        ASSERT_NE(scene, nullptr);
        // Only now, with the scene found, is the conflict reported; the save request must have
        // reached the service by then, or there is no pending call to run.
        service->answer();
        harness->stepFrames(1);
    }
    std::string kept(const char* suffix) const { return Config::getInstance()->getFilePath() + suffix; }
    // A file that cannot be opened gives an empty vector, so a missing copy shows up as a failed
    // comparison.
    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ConflictingService* service = nullptr;
    SaveGameScene* scene = nullptr;
    std::vector<uint8_t> deviceBytes;
    std::vector<uint8_t> cloudBytes;
};

TEST_F(SaveConflictFlowTest, TheChoiceIsPutInWordsAndNothingTimesOutWhileThePlayerChooses) {
    EXPECT_EQ(scene->getStatusLabel()->getString(), text("save_conflict"));
    EXPECT_NE(scene->getChildByName(SaveGameScene::conflictMessageName), nullptr);
    EXPECT_NE(scene->getChildByTag(SaveGameScene::KEEP_THIS_DEVICE), nullptr);
    EXPECT_NE(scene->getChildByTag(SaveGameScene::TAKE_THE_CLOUD), nullptr);
    EXPECT_EQ(scene->getChildByTag(CloudWaitLayer::OK), nullptr);
    // Runs five seconds past the limit for an answer: an expired wait would have replaced the
    // status text and brought up the "ok" button.
    harness->stepSeconds(CloudWaitLayer::answerTimeoutSeconds + 5.0);
    EXPECT_EQ(scene->getStatusLabel()->getString(), text("save_conflict"));
    EXPECT_EQ(scene->getChildByTag(CloudWaitLayer::OK), nullptr);
}

TEST_F(SaveConflictFlowTest, KeepingThisDevicesCopyKeepsTheCloudsAside) {
    ASSERT_TRUE(tapWidget(SaveGameScene::KEEP_THIS_DEVICE));
    EXPECT_EQ(service->choices, std::vector<bool>{true});
    EXPECT_EQ(scene->getStatusLabel()->getString(), text("game_saved"));
    EXPECT_NE(scene->getChildByTag(CloudWaitLayer::OK), nullptr);
    EXPECT_EQ(scene->getChildByTag(SaveGameScene::TAKE_THE_CLOUD), nullptr);
    EXPECT_EQ(bytesOf(kept(PlayServicesListener::cloudCopySuffix)), cloudBytes);
    Config* config = Config::getInstance();
    EXPECT_EQ(std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()), deviceBytes);
}

TEST_F(SaveConflictFlowTest, TakingTheCloudsCopyKeepsThisDevicesAside) {
    ASSERT_TRUE(tapWidget(SaveGameScene::TAKE_THE_CLOUD));
    EXPECT_EQ(service->choices, std::vector<bool>{false});
    EXPECT_EQ(scene->getStatusLabel()->getString(), text("saved_game_loaded"));
    EXPECT_EQ(bytesOf(kept(PlayServicesListener::deviceCopySuffix)), deviceBytes);
    Config* config = Config::getInstance();
    // The cloud's copy must have replaced the progress both in memory and, on the next line, in
    // the progress file.
    EXPECT_EQ(std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()), cloudBytes);
    EXPECT_EQ(bytesOf(config->getFilePath()), cloudBytes);
}

TEST_F(SaveConflictFlowTest, ACopyThatCannotBeKeptAsideChangesNothing) {
    // Armed after SetUp and before the tap, so the failure meets the writes that the choice sets
    // off.
    testsupport::faultyFiles().failWrite(testsupport::WriteStep::Rename);
    ASSERT_TRUE(tapWidget(SaveGameScene::TAKE_THE_CLOUD));
    // The copy is put aside before the service is told, so a failed write leaves the conflict
    // unresolved and this device's progress in place.
    EXPECT_TRUE(service->choices.empty());
    EXPECT_EQ(scene->getStatusLabel()->getString(), text("failed_to_save_game"));
    Config* config = Config::getInstance();
    EXPECT_EQ(std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()), deviceBytes);
}

} // namespace

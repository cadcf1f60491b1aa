// A signed-in player with automatic cloud saving plays a level; the results hand the progress to
// the cloud save and lead back to level selection. A second device (a fresh data folder that
// gets the same saved game from the service) first fails a load and keeps its own progress, then
// loads the saved game and shows the same progress.

#include "tests/flows/FlowFixture.h"

#include "engine/platform/FileUtils.h"
#include "engine/ui/RichText.h"
#include "src/scenes/LoadGameScene.h"
#include "src/scenes/SaveGameScene.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace flowtest {
namespace {

std::string savesFolder() {
    return engine::FileUtils::getInstance()->getWritablePath() + plugins::LocalGameServices::folderName +
           "/saves/";
}
std::string savedGamePath() {
    return savesFolder() + SaveGameScene::savedGameName + ".sav";
}

std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CloudFlowTest : public FlowFixture {
protected:
    /// From the menu: settings, load, the answer, "ok" back to the menu. Returns the status text.
    std::string loadFromCloud() {
        if (!tapWidget(MenuLayer::SETTINGS) || !tapWidget(MenuLayer::LOAD_GAME)) {
            return "no load item";
        }
        LoadGameScene* load = waitFor<LoadGameScene>(1.0);
        if (!load) {
            return "no load scene";
        }
        if (!waitUntil(2.0, [] { return answerShown(); })) {
            return "no answer";
        }
        const std::string status = load->getStatusLabel()->getString();
        tapWidget(LoadGameScene::OK);
        // Back in the settings the load was opened from; the back key closes them.
        MenuLayer* menu = waitFor<MenuLayer>(1.0);
        if (!menu || !menu->getSettingsPopup() || !menu->getSettingsPopup()->isVisible()) {
            return "not back in the settings";
        }
        back();
        return status;
    }
    void restartSignedIn() {
        restart();
        MenuLayer* menu = waitFor<MenuLayer>(5.0);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(waitUntil(2.0, [] { return Config::getInstance()->isSignedIn(); }));
        if (visible(menu->getSignedinPopup())) {
            ASSERT_TRUE(tapWidget(MenuLayer::SIGNEDIN_OK));
        }
    }
    /// The answer is in once the scene's "ok" button (tag 0) takes touches.
    static bool answerShown() {
        for (engine::Node* node : EngineHarness::findAllByTag(0)) {
            auto* widget = dynamic_cast<engine::ui::Widget*>(node);
            if (widget && widget->isTouchEnabled()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(CloudFlowTest, ResultsSaveToTheCloudAndASecondDeviceLoadsTheSameProgressAfterAFailedLoad) {
    acceptPrivacyOnDisk();
    launch();
    MenuLayer* menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    ASSERT_TRUE(tapWidget(MenuLayer::AUTOSAVE));
    EXPECT_EQ(menu->getAutosaveLabel()->getString(), text("auto_save_games_on"));
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS_CLOSE));

    ASSERT_NE(startFirstLevel(), nullptr);
    ASSERT_NE(flyToResults(), nullptr);
    const int best = Config::getInstance()->getBs(0);
    ASSERT_GT(best, 0);
    ASSERT_FALSE(Config::getInstance()->getLe(1));

    harness->stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    SaveGameScene* save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getReturnTo(), SaveGameScene::RETURN_TO_LEVELS);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_EQ(save->getStatusLabel()->getString(), text("game_saved"));
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));
    ASSERT_NE(waitFor<LevelSelectionLayer>(2.0), nullptr);
    EXPECT_FALSE(Config::getInstance()->unsavedToCloud);

    // The cloud holds exactly the progress of this device.
    const std::vector<char> cloud = readFile(savedGamePath());
    const auto* progress = reinterpret_cast<const char*>(Config::getInstance()->getConfBytes());
    ASSERT_EQ(cloud, std::vector<char>(progress, progress + Config::getInstance()->getConfSize()));

    // The second device: the service hands it the same saved game.
    reinstall();
    std::filesystem::create_directories(savesFolder());
    std::ofstream(savedGamePath(), std::ios::binary)
        .write(cloud.data(), static_cast<std::streamsize>(cloud.size()));
    // Its service fails every load, by the setting that injects faults.
    acceptPrivacyOnDisk();
    engine::Settings::getInstance()->setStringForKey(plugins::LocalGameServices::faultsSetting, "load");
    engine::Settings::getInstance()->flush();
    launch();
    ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    EXPECT_EQ(Config::getInstance()->getBs(0), 0);
    EXPECT_TRUE(Config::getInstance()->getLe(1));
    EXPECT_EQ(loadFromCloud(), text("failed_to_load_saved_game"));
    EXPECT_EQ(Config::getInstance()->getBs(0), 0);
    EXPECT_TRUE(Config::getInstance()->getLe(1));

    // Without the fault, after a restart that signs in by itself: the saved progress comes down.
    engine::Settings::getInstance()->setStringForKey(plugins::LocalGameServices::faultsSetting, "");
    engine::Settings::getInstance()->flush();
    ASSERT_NO_FATAL_FAILURE(restartSignedIn());
    EXPECT_EQ(Config::getInstance()->getBs(0), 0);
    EXPECT_EQ(loadFromCloud(), text("saved_game_loaded"));
    EXPECT_EQ(Config::getInstance()->getBs(0), best);
    EXPECT_FALSE(Config::getInstance()->getLe(1));

    // And it is this device's progress from now on.
    ASSERT_NO_FATAL_FAILURE(restartSignedIn());
    EXPECT_EQ(Config::getInstance()->getBs(0), best);
    EXPECT_FALSE(Config::getInstance()->getLe(1));
}

/// The plain text of every rich text under `node`.
std::string richTextUnder(engine::Node* node) {
    std::string all;
    if (auto* rich = dynamic_cast<engine::ui::RichText*>(node)) {
        for (const auto& element : rich->getElements()) {
            all += element.text;
        }
    }
    for (engine::Node* child : node->getChildren()) {
        all += richTextUnder(child);
    }
    return all;
}

/// The text of a rich-text string table entry without its markup.
std::string plainText(const char* key) {
    engine::RefPtr<engine::ui::RichText> rich(engine::ui::RichText::createWithXML(text(key)));
    std::string all;
    for (const auto& element : rich->getElements()) {
        all += element.text;
    }
    return all;
}

TEST_F(CloudFlowTest, SigningOutAndInAgainLosesNothingThePlayerHad) {
    acceptPrivacyOnDisk();
    launch();
    MenuLayer* menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    ASSERT_TRUE(tapWidget(MenuLayer::AUTOSAVE));

    // A long-played progress, saved to the cloud from the settings.
    Config* config = Config::getInstance();
    config->updateBs(0, 500000);
    config->updateLe(1, 0);
    ASSERT_TRUE(config->saveFbs());
    const std::vector<char> earned = readFile(config->getFilePath());
    ASSERT_TRUE(tapWidget(MenuLayer::SAVE_GAME));
    SaveGameScene* save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    ASSERT_EQ(save->getStatusLabel()->getString(), text("game_saved"));
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));
    menu = waitFor<MenuLayer>(1.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(readFile(savedGamePath()), earned);
    // Back in the settings the save was opened from; the back key closes them.
    ASSERT_TRUE(visible(menu->getSettingsPopup()));
    back();

    // The sign-out says in words what it does to the progress here.
    ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
    ASSERT_TRUE(visible(menu->getConfirmPopup()));
    EXPECT_NE(richTextUnder(menu->getConfirmPopup()).find(plainText("signout_resets_progress")), std::string::npos);
    ASSERT_TRUE(tapWidget(MenuLayer::SIGNOUT_YES));
    ASSERT_TRUE(waitUntil(2.0, [] { return !Config::getInstance()->isSignedIn(); }));
    EXPECT_EQ(config->getBs(0), 0);
    EXPECT_TRUE(config->getLe(1));
    // The progress the reset replaced is kept beside the file, and it loads.
    const std::vector<char> kept = readFile(config->getFilePath() + Config::signedOutSuffix);
    EXPECT_EQ(kept, earned);
    EXPECT_TRUE(Config::isValidProgress(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()));

    // Signed in again, one game with automatic cloud saving: the cloud copy stays.
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    ASSERT_NE(startFirstLevel(), nullptr);
    ASSERT_NE(flyToResults(), nullptr);
    const int small = config->getBs(0);
    ASSERT_GT(small, 0);
    ASSERT_LT(small, 500000);
    harness->stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_EQ(save->getStatusLabel()->getString(), text("cloud_save_kept"));
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));
    ASSERT_NE(waitFor<LevelSelectionLayer>(2.0), nullptr);
    EXPECT_EQ(readFile(savedGamePath()), earned);
    EXPECT_EQ(readFile(config->getFilePath() + Config::signedOutSuffix), earned);
    EXPECT_TRUE(config->unsavedToCloud);

    // Loading brings the old progress back; from then on the automatic save works as before.
    back();
    ASSERT_NE(waitFor<MenuLayer>(2.0), nullptr);
    EXPECT_EQ(loadFromCloud(), text("saved_game_loaded"));
    EXPECT_EQ(config->getBs(0), 500000);
    EXPECT_FALSE(config->getLe(1));
    ASSERT_NE(startFirstLevel(), nullptr);
    ASSERT_NE(flyToResults(), nullptr);
    harness->stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_EQ(save->getStatusLabel()->getString(), text("game_saved"));
    const auto* progress = reinterpret_cast<const char*>(config->getConfBytes());
    EXPECT_EQ(readFile(savedGamePath()), std::vector<char>(progress, progress + config->getConfSize()));
    EXPECT_EQ(config->getBs(0), 500000);
}

TEST_F(CloudFlowTest, AFailedCloudSaveIsOfferedAgainByTheNextAutomaticSave) {
    acceptPrivacyOnDisk();
    launch();
    MenuLayer* menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(signInFromMenu());
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    ASSERT_TRUE(tapWidget(MenuLayer::AUTOSAVE));
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS_CLOSE));
    plugins::ServiceFaults failingSaves;
    failingSaves.save = true;
    services().setFaults(failingSaves);

    // The results' automatic save fails.
    ASSERT_NE(startFirstLevel(), nullptr);
    ASSERT_NE(flyToResults(), nullptr);
    harness->stepSeconds(1.0);
    if (!tapWidget(GameOverScene::CONTINUE)) {
        ASSERT_TRUE(tapWidget(GameOverScene::REVIEW_NO));
    }
    SaveGameScene* save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_EQ(save->getStatusLabel()->getString(), text("failed_to_save_game"));
    EXPECT_TRUE(Config::getInstance()->unsavedToCloud);
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));
    ASSERT_NE(waitFor<LevelSelectionLayer>(2.0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(savedGamePath()));

    // So does the menu's.
    back();
    menu = waitFor<MenuLayer>(2.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    ASSERT_TRUE(tapWidget(MenuLayer::SAVE_GAME));
    ASSERT_NE(waitFor<SaveGameScene>(1.0), nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_TRUE(Config::getInstance()->unsavedToCloud);
    ASSERT_TRUE(tapWidget(SaveGameScene::OK));
    ASSERT_NE(waitFor<MenuLayer>(1.0), nullptr);

    // The service works again: the next results hand the progress to the cloud, though that run
    // changed nothing.
    services().setFaults({});
    engine::Director::getInstance()->replaceScene(
        GameOverScene::createScene(0, 0, 10, WeaponType::ThreeWay, false, 0, 0));
    ASSERT_NE(waitFor<GameOverScene>(1.0), nullptr);
    ASSERT_TRUE(tapWidget(GameOverScene::CONTINUE));
    save = waitFor<SaveGameScene>(1.0);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil(2.0, [] { return answerShown(); }));
    EXPECT_EQ(save->getStatusLabel()->getString(), text("game_saved"));
    const auto* progress = reinterpret_cast<const char*>(Config::getInstance()->getConfBytes());
    EXPECT_EQ(readFile(savedGamePath()),
              std::vector<char>(progress, progress + Config::getInstance()->getConfSize()));
}

} // namespace
} // namespace flowtest

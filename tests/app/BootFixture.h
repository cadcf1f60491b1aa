/*
 * Gives each test the same start and undoes it afterwards. SetUp hands a QuietServices to
 * GameServices and keeps a plain pointer to it, through which tests read the recorded calls and
 * set the signed-in answer. It then resets the shared singletons in an order that matters, and
 * TearDown detaches what belongs to the fixture before its members are destroyed. Since the
 * service stays silent, tests play its answers themselves with dispatch.
 */
#pragma once

// The boot scene's world for one test: a headless director, recording audio, a game service
// that answers only when told, fresh singletons, and the two next-scene routes replaced by
// marked scenes so a test can tell where the boot went.

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/review/ReviewPrompt.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/TimelineLoader.h"
#include "src/services/PlayServicesListener.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

/// A game service that keeps the sign-in requests and never answers by itself.
class QuietServices : public plugins::GameServicesBackend {
public:
    void setGDPR(bool enabled) override { gdpr = enabled; }
    // Counted so that a test can tell one initialisation from two.
    bool init() override {
        ++inits;
        return true;
    }
    void setListener(plugins::GameServicesListener* value) override { listener = value; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    // Keeps the interactive flag of each request in order, so the list shows both how many
    // sign-ins were asked for and of which kind.
    void signIn(bool interactive) override { signIns.push_back(interactive); }
    void signOut() override {}
    bool isSignedIn() const override { return signedIn; }
    void submitScore(const std::string&, int64_t) override {}
    void showLeaderboard(const std::string&) override {}
    void unlockAchievement(const std::string&) override {}
    void showAchievements() override {}
    void saveGame(const std::string&, const uint8_t*, size_t) override {}
    void loadGame(const std::string&) override {}

    bool gdpr = false;
    int inits = 0;
    plugins::GameServicesListener* listener = nullptr;
    bool signedIn = false;
    std::vector<bool> signIns;
};

constexpr const char* menuMark = "route_menu";
constexpr const char* privacyMark = "route_privacy";

inline engine::Scene* markedScene(const char* mark) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(mark);
    return scene;
}

class BootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        auto backend = std::make_unique<QuietServices>();
        // Taken before the move below, which empties the unique_ptr. GameServices owns the object,
        // so the pointer is good only until the backend is replaced in TearDown.
        services = backend.get();
        plugins::GameServices::setBackend(std::move(backend));
        plugins::ReviewPrompt::setGDPR(false);
        Config::getInstance()->reopen();
        TimelineLoader::getInstance()->unload();
        // Has to follow Config's reopen, which forgets the signed-in question; reset installs it
        // again and clears a sign-out left by an earlier test.
        PlayServicesListener::getInstance()->reset();
        routes().menu = [] { return markedScene(menuMark); };
        routes().privacy = [] { return markedScene(privacyMark); };
    }

    void TearDown() override {
        // Puts the real routes back in place of the two marked ones.
        SceneRoutes::install();
        plugins::GameServices::setBackend(nullptr);
        // The recorder is a member and dies after TearDown, so the engine must let go of its
        // address first.
        engine::Audio::setInstance(nullptr);
        Config::getInstance()->reopen();
        TimelineLoader::getInstance()->unload();
    }

    static Routes& routes() { return Routes::installed(); }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static engine::Settings* settings() { return engine::Settings::getInstance(); }
    static std::string runningName() {
        engine::Scene* scene = director()->getRunningScene();
        // An empty name when no scene runs, so a comparison with a mark fails instead of reading a
        // null pointer.
        return scene ? scene->getName() : std::string();
    }
    static void dispatch(const char* name) { director()->getEventDispatcher()->dispatchCustomEvent(name); }

    testsupport::EngineHarness harness;
    engine::RecordingAudioEngine audio;
    QuietServices* services = nullptr;
};

} // namespace apptest

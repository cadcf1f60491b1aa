/*
 * Checks the device-linking screen by tapping its keys and reading its labels, with a game service
 * backend that records requests instead of answering them. The fixture installs that backend
 * before a scene is opened. The scene's request for a code leaves a callback there, which a test
 * calls itself to play the answer, while codes typed on the keypad travel the other way and end in
 * a list. The outcome of a link reaches the scene as a dispatched event, so a test decides whether
 * and when it comes.
 */
#include "src/scenes/LinkDeviceScene.h"

#include "engine/events/EventDispatcher.h"
#include "engine/scene/LabelAtlas.h"
#include "tests/game/GameSceneTestFixture.h"
#include "tests/scenes/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// A service whose accounts move between devices: it keeps what it is asked, answers when told.
class LinkingServices : public gamescenetest::RecordingServices {
public:
    // Signed in from the start, since the scene asks for a code at its opening in that state; the
    // signed-out test clears the flag before it opens the scene.
    LinkingServices() { signedIn = true; }
    bool hasLinkCodes() const override { return true; }
    void requestLinkCode(std::function<void(const std::string&, const std::string&)> done) override {
        // Kept rather than called, so the scene stays waiting until a test answers with a code and
        // an empty error, or an empty code and an error text.
        codeAsked = std::move(done);
    }
    void linkWithCode(const std::string& code) override { linked.push_back(code); }

    std::function<void(const std::string&, const std::string&)> codeAsked;
    std::vector<std::string> linked;
};

class LinkDeviceSceneTest : public scenetest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        auto made = std::make_unique<LinkingServices>();
        // Taken before the move, because ownership goes to GameServices; the pointer is good only
        // while this backend stays installed.
        linking = made.get();
        plugins::GameServices::setBackend(std::move(made));
    }
    void TearDown() override {
        plugins::GameServices::setBackend(nullptr);
        FrontEndFixture::TearDown();
    }
    LinkDeviceScene* open() {
        start(LinkDeviceScene::createScene());
        return runningLayer<LinkDeviceScene>();
    }
    void typeCode(const std::string& code) {
        for (char c : code) {
            // Key tags follow the order of codeLetters, so the letter at index 3 has the tag
            // FIRST_KEY + 3. Pass only letters found there, without the dash: for others strchr
            // gives null and the subtraction has no meaning.
            tap(LinkDeviceScene::FIRST_KEY + static_cast<int>(std::strchr(LinkDeviceScene::codeLetters, c) -
                                                               LinkDeviceScene::codeLetters));
        }
    }
    static void dispatch(const char* event) {
        director()->getEventDispatcher()->dispatchCustomEvent(event);
    }

    LinkingServices* linking = nullptr;
};

TEST_F(LinkDeviceSceneTest, TheSettingsOfferItOnlyOnAServiceWhoseAccountsMove) {
    start(MenuLayer::createSettingsScene());
    ASSERT_NE(widget(MenuLayer::LINK_DEVICES), nullptr);
    screenshot("settings_link_devices");
    tap(MenuLayer::LINK_DEVICES);
    EXPECT_NE(runningLayer<LinkDeviceScene>(), nullptr);
    tap(LinkDeviceScene::BACK);
    EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));

    plugins::GameServices::setBackend(nullptr);
    start(MenuLayer::createSettingsScene());
    EXPECT_EQ(widget(MenuLayer::LINK_DEVICES), nullptr);
}

TEST_F(LinkDeviceSceneTest, ShowsThisDevicesCodeAndSignsInWithATypedOne) {
    LinkDeviceScene* scene = open();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getOwnCodeNote()->getString(), text("link_code_waiting"));
    ASSERT_TRUE(linking->codeAsked);
    linking->codeAsked("K7QM-2XHD", "");
    EXPECT_EQ(scene->getOwnCodeLabel()->getString(), "K7QM-2XHD");
    EXPECT_EQ(scene->getOwnCodeNote()->getString(), text("link_code_hint"));
    screenshot("link_devices");

    // Seven letters of the eight needed, so LINK must complain and send nothing.
    typeCode("ABCD234");
    tap(LinkDeviceScene::LINK);
    EXPECT_EQ(scene->getLinkStatus()->getString(), text("link_code_incomplete"));
    EXPECT_TRUE(linking->linked.empty());
    // The 5 fills the eighth place and the 9 is dropped.
    typeCode("59");
    EXPECT_EQ(scene->getEntryLabel()->getString(), "ABCD-2345") << "a ninth letter is not taken";
    tap(LinkDeviceScene::DELETE_KEY);
    EXPECT_EQ(scene->getEntryLabel()->getString(), "ABCD-234_");
    typeCode("5");
    tap(LinkDeviceScene::LINK);
    // The dash was not typed, yet it is part of what is sent.
    EXPECT_EQ(linking->linked, std::vector<std::string>{"ABCD-2345"});
    EXPECT_EQ(scene->getLinkStatus()->getString(), text("link_code_linking"));

    // The answer to a link arrives as the general sign-in event, since linkWithCode takes no
    // callback.
    dispatch(PlayServicesListener::eventSignedIn);
    EXPECT_EQ(scene->getLinkStatus()->getString(), text("link_code_linked"));
    EXPECT_EQ(scene->getEntryLabel()->getString(), "____-____");
    screenshot("link_devices_linked");
    // The account is the other device's now: its own code is asked for again.
    EXPECT_EQ(scene->getOwnCodeNote()->getString(), text("link_code_waiting"));
}

TEST_F(LinkDeviceSceneTest, ARefusedCodeAndAnUnreachableServiceAreSaidSo) {
    LinkDeviceScene* scene = open();
    ASSERT_NE(scene, nullptr);
    linking->codeAsked("", "the service did not answer");
    EXPECT_EQ(scene->getOwnCodeLabel()->getString(), "-");
    EXPECT_EQ(scene->getOwnCodeNote()->getString(), text("link_code_failed"));
    typeCode("ZZZZ2222");
    tap(LinkDeviceScene::LINK);
    dispatch(PlayServicesListener::eventConnectionError);
    EXPECT_EQ(scene->getLinkStatus()->getString(), text("link_code_refused"));
    EXPECT_EQ(scene->getEntryLabel()->getString(), "ZZZZ-2222") << "the code stays to be mended";

    // No answer at all: the wait ends by itself.
    tap(LinkDeviceScene::LINK);
    // Just past the limit with no event dispatched for this second try.
    harness.stepSeconds(LinkDeviceScene::answerTimeoutSeconds + 0.1);
    EXPECT_EQ(scene->getLinkStatus()->getString(), text("link_code_refused"));
}

TEST_F(LinkDeviceSceneTest, SignedOutThereIsNoCodeToShowButOneCanBeEntered) {
    linking->signedIn = false;
    LinkDeviceScene* scene = open();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(linking->codeAsked);
    EXPECT_EQ(scene->getOwnCodeNote()->getString(), text("link_code_sign_in_first"));
    typeCode("K7QM2XHD");
    tap(LinkDeviceScene::LINK);
    EXPECT_EQ(linking->linked, std::vector<std::string>{"K7QM-2XHD"});
    // Leaves while the link is still unanswered.
    back();
    EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));
}

} // namespace

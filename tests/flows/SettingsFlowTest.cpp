// The player's switches outlive the app: sound and music turned off in the menu stay off after a
// restart on the same data folder (labels and the game's own audio), and the consent choice
// shows its tick whenever the form is opened again; the form hands back to the settings.

#include "tests/flows/FlowFixture.h"

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "src/scenes/ConsentForm.h"

#include <cmath>

namespace flowtest {
namespace {

/// The normalised height of the consent form's tick, or -1 without one.
float tickHeight(ConsentForm* form) {
    engine::SpriteFrame* tick =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(ConsentForm::tickFrame);
    for (engine::Node* child : form->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (tick && sprite && sprite->getSpriteFrame() == tick) {
            return sprite->getNormalizedPosition().y;
        }
    }
    return -1.0f;
}

class SettingsFlowTest : public FlowFixture {
protected:
    /// The consent form, left, handed back to the menu with its settings open, as it was opened.
    bool backInTheSettings() {
        MenuLayer* menu = waitFor<MenuLayer>(2.0);
        return menu && visible(menu->getSettingsPopup());
    }
};

TEST_F(SettingsFlowTest, SoundMusicAndConsentChoiceOutliveARestart) {
    acceptPrivacyOnDisk();
    launch();
    MenuLayer* menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    EXPECT_EQ(menu->getSoundLabel()->getString(), text("on"));
    EXPECT_EQ(menu->getMusicLabel()->getString(), text("on"));
    ASSERT_TRUE(tapWidget(MenuLayer::SOUND));
    ASSERT_TRUE(tapWidget(MenuLayer::MUSIC));
    EXPECT_EQ(menu->getSoundLabel()->getString(), text("off"));
    EXPECT_EQ(menu->getMusicLabel()->getString(), text("off"));

    ASSERT_TRUE(tapWidget(MenuLayer::CONSENT));
    ConsentForm* form = waitFor<ConsentForm>(1.0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(tickHeight(form), -1.0f);
    ASSERT_TRUE(tapWidget(ConsentForm::NON_PERSONALISED));
    ASSERT_TRUE(backInTheSettings());
    ASSERT_TRUE(tapWidget(MenuLayer::CONSENT));
    form = waitFor<ConsentForm>(1.0);
    ASSERT_NE(form, nullptr);
    EXPECT_NEAR(tickHeight(form), 0.2f, 1e-4f);

    restart();
    menu = waitFor<MenuLayer>(5.0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS));
    EXPECT_EQ(menu->getSoundLabel()->getString(), text("off"));
    EXPECT_EQ(menu->getMusicLabel()->getString(), text("off"));
    ASSERT_TRUE(tapWidget(MenuLayer::CONSENT));
    form = waitFor<ConsentForm>(1.0);
    ASSERT_NE(form, nullptr);
    EXPECT_NEAR(tickHeight(form), 0.2f, 1e-4f);
    // Choosing the other kind moves the tick.
    ASSERT_TRUE(tapWidget(ConsentForm::PERSONALISED));
    ASSERT_TRUE(backInTheSettings());
    ASSERT_TRUE(tapWidget(MenuLayer::CONSENT));
    form = waitFor<ConsentForm>(1.0);
    ASSERT_NE(form, nullptr);
    EXPECT_NEAR(tickHeight(form), 0.3f, 1e-4f);
    ASSERT_TRUE(tapWidget(ConsentForm::BACK));
    ASSERT_TRUE(backInTheSettings());
    ASSERT_TRUE(tapWidget(MenuLayer::SETTINGS_CLOSE));

    // The game keeps silent: no music and no effects in its first seconds.
    audio.clear();
    GameScene* game = startFirstLevel();
    ASSERT_NE(game, nullptr);
    harness->stepSeconds(5.0);
    EXPECT_TRUE(audio.getCalls(engine::RecordingAudioEngine::Op::PlayMusic).empty());
    EXPECT_TRUE(audio.getPlayedEffects().empty());
    EXPECT_FALSE(game->musicPlaying);
}

} // namespace
} // namespace flowtest

/*
 * Checks that SoundModule passes effects and music on to the audio engine only while their
 * settings allow it. The fixture puts a RecordingAudioEngine in place of the real one, so the
 * tests read back the calls that got through instead of listening for sound. Settings are changed
 * in the middle of a test to show that effects follow "sound", music follows "music", and neither
 * affects the other.
 */
#include "src/data/SoundModule.h"

#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using engine::RecordingAudioEngine;
using Op = engine::RecordingAudioEngine::Op;

namespace {

class SoundModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(tmp.path());
        // Must follow the new writable path: the settings are process-wide, and the reload drops
        // what an earlier test set in favour of the empty temporary folder.
        engine::Settings::getInstance()->reload();
        engine::Audio::setInstance(&audio);
    }
    // The engine is a member of the fixture, so the global pointer to it must go before the
    // fixture does.
    void TearDown() override { engine::Audio::setInstance(nullptr); }

    static engine::Settings* settings() { return engine::Settings::getInstance(); }

    testfiles::TempFolder tmp;
    RecordingAudioEngine audio;
};

TEST_F(SoundModuleTest, EffectsPlayWithTheirArgumentsWhenSoundWasNeverWritten) {
    const unsigned id = SoundModule::playEffect("sounds/coin.wav", false, 1.0f, 0.0f, 1.0f);
    const unsigned second = SoundModule::playEffect("sounds/hit.wav", true, 0.5f, -1.0f, 0.25f);

    EXPECT_NE(id, 0u);
    EXPECT_NE(second, id);
    const auto plays = audio.getCalls(Op::PlayEffect);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].path, "sounds/coin.wav");
    EXPECT_EQ(plays[0].id, id);
    EXPECT_EQ(plays[1].path, "sounds/hit.wav");
    EXPECT_TRUE(plays[1].loop);
    EXPECT_FLOAT_EQ(plays[1].pitch, 0.5f);
    EXPECT_FLOAT_EQ(plays[1].pan, -1.0f);
    EXPECT_FLOAT_EQ(plays[1].gain, 0.25f);

    // Effect ids are unsigned when returned but stopEffect takes an int, hence the cast.
    SoundModule::stopEffect(static_cast<int>(second));
    const auto stops = audio.getCalls(Op::StopEffect);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].id, second);
}

TEST_F(SoundModuleTest, SoundOffPlaysAndStopsNothingAndReturnsZero) {
    // Started while sound is still on, so the id is a real one and only the setting can keep the
    // stop below from reaching the engine.
    const unsigned id = SoundModule::playEffect("sounds/coin.wav", false, 1.0f, 0.0f, 1.0f);
    settings()->setBoolForKey("sound", false);

    EXPECT_EQ(SoundModule::playEffect("sounds/hit.wav", false, 1.0f, 0.0f, 1.0f), 0u);
    SoundModule::stopEffect(static_cast<int>(id));

    EXPECT_EQ(audio.getPlayedEffects(), std::vector<std::string>{"sounds/coin.wav"});
    EXPECT_TRUE(audio.getCalls(Op::StopEffect).empty());
    // Music is gated by its own setting only.
    EXPECT_TRUE(SoundModule::playMusic("sounds/soundtrack.wav", true));
}

TEST_F(SoundModuleTest, SettingIsReadAgainAtEachCall) {
    settings()->setBoolForKey("sound", false);
    EXPECT_EQ(SoundModule::playEffect("sounds/coin.wav", false, 1.0f, 0.0f, 1.0f), 0u);
    settings()->setBoolForKey("sound", true);
    EXPECT_NE(SoundModule::playEffect("sounds/coin.wav", false, 1.0f, 0.0f, 1.0f), 0u);

    // The same module is used with no reset between the changes, so a value cached at the first
    // call would fail here.
    settings()->setBoolForKey("music", false);
    EXPECT_FALSE(SoundModule::playMusic("sounds/boss.wav", true));
    settings()->setBoolForKey("music", true);
    EXPECT_TRUE(SoundModule::playMusic("sounds/boss.wav", true));
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/boss.wav");
}

TEST_F(SoundModuleTest, MusicReplacesWhatPlaysAndMusicOffLeavesItAlone) {
    EXPECT_TRUE(SoundModule::playMusic("sounds/soundtrack.wav", true));
    EXPECT_TRUE(SoundModule::playMusic("sounds/level_complete.wav", false));
    EXPECT_EQ(audio.getCurrentMusic(), "sounds/level_complete.wav");
    EXPECT_FALSE(audio.isMusicLooping());

    EXPECT_TRUE(SoundModule::playMusic("sounds/soundtrack.wav", true));
    settings()->setBoolForKey("music", false);
    EXPECT_FALSE(SoundModule::playMusic("sounds/boss.wav", true));

    EXPECT_EQ(audio.getCurrentMusic(), "sounds/soundtrack.wav");
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // New music replaces the old through PlayMusic alone, and switching the setting off does not
    // stop what is already playing.
    EXPECT_TRUE(audio.getCalls(Op::StopMusic).empty());
    // Soundtrack, level_complete and soundtrack again; the refused boss track never reached the
    // engine.
    EXPECT_EQ(audio.getCalls(Op::PlayMusic).size(), 3u);
    // Effects are gated by their own setting only.
    EXPECT_NE(SoundModule::playEffect("sounds/coin.wav", false, 1.0f, 0.0f, 1.0f), 0u);
}

} // namespace

// SDL_mixer under the dummy driver: sounds load, play and stop, bad files are reported.
#include "engine/audio/Audio.h"
#include "engine/platform/sdl/SdlMixerAudioEngine.h"
#include "engine/base/ErrorLog.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// A mono 16-bit PCM WAV of a short tone.
void writeWav(const std::string& path, double seconds) {
    const uint32_t rate = 22050;
    // Half a second gives 11025 samples, which is 22050 bytes of data at two bytes each.
    const auto samples = static_cast<uint32_t>(rate * seconds);
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        // A 440 Hz sine. Its peak of 8000 stays well inside the int16_t range, so the cast cannot
        // overflow.
        pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / rate));
    }
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the number's bytes in host order, which matches WAV's little-endian
    // fields on a little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header make 36, so the half-second tone gives 22086.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, one channel, then the sample rate, bytes per second,
    // bytes per sample frame and bits per sample. The rate, the two-byte frame and the 16 bits
    // must agree with `pcm`, or the tone would be read at the wrong speed or length.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

} // namespace

// Gives each test its own harness with one good sound and one corrupt one in the writable folder.
// Tests that need no files use plain TEST under another suite name, because GoogleTest does not
// let TEST and TEST_F share a suite.
class SdlMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before a test calls open(), since SDL picks its audio driver from the
        // environment when audio starts.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        writeWav(harness.writablePath() + "/beep.wav", 0.5);
        // Starts like a RIFF file but has no valid content, so the file is found and fails on
        // loading. The temporary stream closes at the end of the statement, so the bytes are on
        // disk before the test reads them.
        std::ofstream(harness.writablePath() + "/noise.wav", std::ios::binary)
            << "RIFF-not-really-a-wave-file";
    }
    // The lambda is called on the spot because a member initializer must be a single expression.
    // The harness is built before SetUp() runs, which therefore can ask it for the writable path.
    testsupport::EngineHarness harness{[] {
        testsupport::EngineHarness::Options o;
        o.assetRoot = "/";
        return o;
    }()};
    std::string asset(const std::string& name) { return harness.writablePath() + "/" + name; }
};

TEST_F(SdlMixerTest, PlaysAndStopsAGeneratedWaveUnderTheDummyDriver) {
    SdlMixerAudioEngine audio;
    ASSERT_TRUE(audio.open());
    audio.setEffectsVolume(0.3f);
    audio.preloadEffect(asset("beep.wav"));
    // Looping keeps the half-second tone from ending by itself, so a later "not playing" can come
    // only from a stop.
    const unsigned looping = audio.playEffect(asset("beep.wav"), true, 1.0f, 0.5f, 0.8f);
    ASSERT_NE(looping, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(looping));
    const unsigned other = audio.playEffect(asset("beep.wav"), true);
    EXPECT_NE(other, looping);
    audio.stopEffect(looping);
    EXPECT_FALSE(audio.isEffectPlaying(looping));
    EXPECT_TRUE(audio.isEffectPlaying(other));
    // The id was stopped above. Stopping it again must not reach the sound that is still playing,
    // which could happen if ids were mere channel numbers.
    audio.stopEffect(looping);
    EXPECT_TRUE(audio.isEffectPlaying(other)) << "a stale id stops nothing";
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isEffectPlaying(other));

    audio.playBackgroundMusic(asset("beep.wav"), true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.pauseBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlMixerTest, MissingOrCorruptSoundsAreReportedAndPlayNothing) {
    SdlMixerAudioEngine audio;
    ASSERT_TRUE(audio.open());
    struct Case {
        std::string file;
        std::string report;
    };
    const Case cases[] = {
        {asset("absent.wav"), "sound not found: " + asset("absent.wav")},
        {asset("noise.wav"), "sound could not be loaded: " + asset("noise.wav")},
    };
    // The report is checked between the two calls, so it must come from playEffect() and not from
    // the music call after it.
    for (const Case& c : cases) {
        EXPECT_EQ(audio.playEffect(c.file), 0u) << c.file;
        EXPECT_TRUE(ErrorLog::wasReported(c.report)) << c.file;
        audio.playBackgroundMusic(c.file);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << c.file;
    }
    // Still works for a good file afterwards.
    EXPECT_NE(audio.playEffect(asset("beep.wav")), 0u);
}

// With no device open, playing gives id 0 and no music, while volumes can still be set.
TEST(SdlMixerAudioEngine, CallsBeforeOpeningAreHarmless) {
    SdlMixerAudioEngine audio;
    EXPECT_EQ(audio.playEffect("sounds/coin.wav"), 0u);
    // A volume above the range is clamped on a closed engine too: 2.0 reads back as 1.0.
    audio.setBackgroundMusicVolume(2.0f);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 1.0f);
    audio.playBackgroundMusic("sounds/boss.wav");
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlMixerTest, PreloadsAskedForBeforeTheDeviceOpensAreLoadedWhenItOpens) {
    SdlMixerAudioEngine audio;
    audio.setEffectsVolume(0.3f);
    // The two bad files are queued ahead of the good one, so their failures must not spoil what
    // comes after them.
    audio.preloadEffect(asset("noise.wav"));
    audio.preloadBackgroundMusic(asset("absent-music.wav"));
    audio.preloadEffect(asset("beep.wav"));
    // Nothing is read while closed: the bad files are not reported yet.
    EXPECT_FALSE(ErrorLog::wasReported("sound could not be loaded: " + asset("noise.wav")));
    EXPECT_FALSE(ErrorLog::wasReported("music not found: " + asset("absent-music.wav")));
    ASSERT_TRUE(audio.open());
    EXPECT_TRUE(ErrorLog::wasReported("sound could not be loaded: " + asset("noise.wav")));
    EXPECT_TRUE(ErrorLog::wasReported("music not found: " + asset("absent-music.wav")));
    // The volume chosen while closed has to survive open().
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.3f);
    EXPECT_NE(audio.playEffect(asset("beep.wav")), 0u);
}

TEST(SdlMixerAudioEngine, NoSoundDeviceIsSilentOnStderrAndKeepsTheReason) {
    // ALSA with a card that no machine has: the library prints its search, the engine must not.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "hw:57", 1);
    SdlMixerAudioEngine audio;
    ::testing::internal::CaptureStderr();
    const bool opened = audio.open();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process, so it goes back to the dummy driver before
    // later tests open audio.
    unsetenv("AUDIODEV");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(err, "");
    EXPECT_FALSE(audio.getOpenError().empty());
    EXPECT_EQ(audio.playEffect("sounds/coin.wav"), 0u);
}

TEST_F(SdlMixerTest, PauseAllHoldsEffectsAndMusicAndResumeAllBringsBackOnlyWhatPlayed) {
    struct Case {
        const char* name;
        // Decides whether music should be heard after resumeAll(): a pause made by the game
        // outlasts the one made by pauseAll().
        bool musicPausedByTheGame;
    };
    for (const Case c : {Case{"music playing", false}, Case{"music paused by the game", true}}) {
        SCOPED_TRACE(c.name);
        SdlMixerAudioEngine audio;
        ASSERT_TRUE(audio.open());
        const unsigned effect = audio.playEffect(asset("beep.wav"), true);
        ASSERT_NE(effect, 0u);
        audio.playBackgroundMusic(asset("beep.wav"), true);
        if (c.musicPausedByTheGame) {
            audio.pauseBackgroundMusic();
        }
        audio.pauseAll();
        // The second call must not forget what the first one held. If it noted the music afresh it
        // would find it silent, and resumeAll() would not bring it back. The single resumeAll()
        // below also shows that pauses are not counted.
        audio.pauseAll();
        EXPECT_TRUE(audio.isAllPaused());
        EXPECT_TRUE(audio.isEffectPaused(effect));
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        // What the game starts while the app is away waits with the rest.
        const unsigned late = audio.playEffect(asset("beep.wav"), true);
        EXPECT_TRUE(audio.isEffectPaused(late));

        audio.resumeAll();
        EXPECT_FALSE(audio.isAllPaused());
        EXPECT_TRUE(audio.isEffectPlaying(effect));
        EXPECT_FALSE(audio.isEffectPaused(effect));
        // The sound started during the pause is let go together with the earlier one.
        EXPECT_FALSE(audio.isEffectPaused(late));
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), !c.musicPausedByTheGame);
        audio.stopAllEffects();
        audio.stopBackgroundMusic();
    }
}

// The game names "sounds/x.wav"; the file map names the packed Ogg Vorbis file the engine loads,
// as effect and as music.
TEST_F(SdlMixerTest, TheFileMapLoadsThePackedOggVorbisFiles) {
    // The file map is static state shared by the process. Clearing it in a destructor also covers
    // the early return of a failed ASSERT.
    struct Restore {
        ~Restore() { Audio::setFileMap(nullptr); }
    } restore;
    // Translates two names and hands any other back unchanged, as the check on "sounds/other.wav"
    // below confirms.
    Audio::setFileMap([](const std::string& name) {
        return name == "sounds/coin.wav" ? std::string(PYRELITH_SOURCE_DIR "/assets/sounds/coin.ogg")
               : name == "sounds/soundtrack.wav" ? std::string(PYRELITH_SOURCE_DIR "/assets/sounds/soundtrack.ogg")
                                                 : name;
    });
    EXPECT_EQ(Audio::fileFor("sounds/other.wav"), "sounds/other.wav");
    SdlMixerAudioEngine audio;
    ASSERT_TRUE(audio.open());
    const unsigned coin = audio.playEffect("sounds/coin.wav");
    EXPECT_NE(coin, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(coin));
    audio.playBackgroundMusic("sounds/soundtrack.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(ErrorLog::wasReported("sound could not be loaded: sounds/coin.wav"));
    // Without a map, a name stands for itself again.
    Audio::setFileMap(nullptr);
    EXPECT_EQ(Audio::fileFor("sounds/coin.wav"), "sounds/coin.wav");
}

TEST_F(SdlMixerTest, PauseAllHoldsTheChannelsAndTheMusicAndResumeAllPlaysOnWhatItHeld) {
    SdlMixerAudioEngine audio;
    ASSERT_TRUE(audio.open());
    const unsigned effect = audio.playEffect(asset("beep.wav"), true);
    ASSERT_NE(effect, 0u);
    audio.playBackgroundMusic(asset("beep.wav"), true);
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    audio.pauseAll();
    EXPECT_TRUE(audio.isAllPaused());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeAll();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EXPECT_TRUE(audio.isEffectPlaying(effect));

    // The same engine goes round once more, this time with music that was already paused, so
    // resumeAll() has nothing of the music to bring back.
    audio.pauseBackgroundMusic();
    audio.pauseAll();
    audio.resumeAll();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << "music paused before stays paused";
}

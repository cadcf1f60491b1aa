/*
 * Checks an audio engine that records the calls made to it, and the global Audio access that hands
 * out the engine in use. Some tests call a local recorder directly and read back its calls, counts
 * and music state. Others install it with Audio::setInstance(), so that a global pause or a change
 * of the backend to the background has to find its way to it. That pointer is shared by the whole
 * program, so each test that sets it puts nullptr back before its recorder goes out of scope.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/ErrorLog.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace engine;
using Op = RecordingAudioEngine::Op;

TEST(RecordingAudioEngine, KeepsEveryCallWithItsArgumentsInOrder) {
    RecordingAudioEngine audio;
    audio.setEffectsVolume(0.3f);
    audio.setBackgroundMusicVolume(1.0f);
    audio.preloadBackgroundMusic("sounds/soundtrack.wav");
    audio.preloadEffect("sounds/coin.wav");
    const unsigned first = audio.playEffect("sounds/coin.wav");
    const unsigned second = audio.playEffect("sounds/hit.wav", true, 1.5f, -0.5f, 0.25f);
    audio.stopEffect(second);
    audio.playBackgroundMusic("sounds/boss.wav", true);
    audio.pauseBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());

    // The ids must tell the two sounds apart, since stopEffect() picks its sound by id alone.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // Eleven entries for eleven acting calls: the isBackgroundMusicPlaying() questions asked in
    // between leave no record.
    const std::vector<Op> ops = {Op::SetEffectsVolume, Op::SetMusicVolume, Op::PreloadMusic,
                                 Op::PreloadEffect,    Op::PlayEffect,     Op::PlayEffect,
                                 Op::StopEffect,       Op::PlayMusic,      Op::PauseMusic,
                                 Op::ResumeMusic,      Op::StopMusic};
    const auto& calls = audio.getCalls();
    ASSERT_EQ(calls.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(calls[i].op, ops[i]) << "call " << i;
    }
    EXPECT_FLOAT_EQ(calls[0].volume, 0.3f);
    EXPECT_EQ(calls[2].path, "sounds/soundtrack.wav");
    // Index 5 is the second playEffect(), the one given its own loop, pitch, pan and gain. The
    // three numbers differ, so swapped arguments would show.
    const auto& hit = calls[5];
    EXPECT_EQ(hit.path, "sounds/hit.wav");
    EXPECT_TRUE(hit.loop);
    EXPECT_FLOAT_EQ(hit.pitch, 1.5f);
    EXPECT_FLOAT_EQ(hit.pan, -0.5f);
    EXPECT_FLOAT_EQ(hit.gain, 0.25f);
    EXPECT_EQ(hit.id, second);
    EXPECT_EQ(calls[6].id, second);
    EXPECT_TRUE(calls[7].loop);
    // A stopped effect stays in this list, and music does not appear in it.
    EXPECT_EQ(audio.getPlayedEffects(), (std::vector<std::string>{"sounds/coin.wav", "sounds/hit.wav"}));
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.3f);
    audio.clear();
    EXPECT_TRUE(audio.getCalls().empty());
}

// A headless run records every sound it plays; 20,000 s of play once kept millions of calls.
TEST(RecordingAudioEngine, KeepsOnlyTheLatestCallsButCountsThemAll) {
    engine::RecordingAudioEngine audio;
    using Op = engine::RecordingAudioEngine::Op;
    // Far more than the bound of twice maxKeptCalls checked below, so old calls must have been
    // dropped on the way.
    const size_t played = 10 * engine::RecordingAudioEngine::maxKeptCalls + 7;
    for (size_t i = 0; i < played; ++i) {
        audio.playEffect("sounds/shot.wav");
    }
    audio.stopAllEffects();
    EXPECT_EQ(audio.getCallCount(Op::PlayEffect), played);
    EXPECT_EQ(audio.getCallCount(Op::StopAllEffects), 1u);
    // The size may lie anywhere between one and two times the limit, so the test does not depend
    // on exactly when old calls are dropped.
    EXPECT_GE(audio.getCalls().size(), engine::RecordingAudioEngine::maxKeptCalls);
    EXPECT_LE(audio.getCalls().size(), 2 * engine::RecordingAudioEngine::maxKeptCalls);
    // The latest are the ones kept, in order.
    EXPECT_EQ(audio.getCalls().back().op, Op::StopAllEffects);
    // The call before the last is the final playEffect(). Its id equals the number of plays, which
    // fits ids counted up from 1 and unaffected by dropping old calls.
    EXPECT_EQ(audio.getCalls()[audio.getCalls().size() - 2].id, played);
    audio.clear();
    EXPECT_EQ(audio.getCallCount(Op::PlayEffect), 0u);
}

TEST(Audio, GlobalEngineIsReplaceableAndFallsBackToASilentRecorder) {
    // Kept so that the end of the test can show that nullptr brings back this same object, not
    // merely another recorder.
    AudioEngine* fallback = Audio::getInstance();
    ASSERT_NE(dynamic_cast<RecordingAudioEngine*>(fallback), nullptr);
    RecordingAudioEngine mine;
    Audio::setInstance(&mine);
    Audio::getInstance()->playEffect("sounds/boom.wav");
    EXPECT_EQ(mine.getPlayedEffects(), std::vector<std::string>{"sounds/boom.wav"});
    Audio::setInstance(nullptr);
    EXPECT_EQ(Audio::getInstance(), fallback);
}
TEST(RecordingAudioEngine, PauseAllKeepsTheMusicsStateForTheResume) {
    RecordingAudioEngine audio;
    audio.playBackgroundMusic("sounds/level.wav", true);
    Audio::setInstance(&audio);
    Audio::pauseAll();
    EXPECT_TRUE(audio.isAllPaused());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Both calls are recorded, so ResumeAll counts 2, but the second finds nothing left to resume
    // and ResumeMusic stays at 1.
    Audio::resumeAll();
    Audio::resumeAll();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(audio.getCallCount(Op::PauseAll), 1u);
    EXPECT_EQ(audio.getCallCount(Op::ResumeAll), 2u);
    EXPECT_EQ(audio.getCallCount(Op::ResumeMusic), 1u);
    // Stopped music is not started by the way back.
    audio.stopBackgroundMusic();
    // The music is stopped by now, so this pause has nothing to remember and the 1 below is still
    // the resume from before.
    Audio::pauseAll();
    Audio::resumeAll();
    EXPECT_EQ(audio.getCallCount(Op::ResumeMusic), 1u);
    Audio::setInstance(nullptr);
}

TEST(RecordingAudioEngine, PauseAllStopsTheMusicAndResumeAllPlaysOnOnlyWhatItStopped) {
    RecordingAudioEngine audio;
    audio.playBackgroundMusic("sounds/soundtrack.wav", true);
    audio.pauseAll();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // The music is already silent here. If this call noted that as the state to return to, the
    // resumeAll() below would leave it silent.
    audio.pauseAll();
    EXPECT_EQ(audio.getCalls(Op::PauseMusic).size(), 1u) << "a second pause does nothing";
    audio.resumeAll();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.resumeAll();
    EXPECT_EQ(audio.getCalls(Op::ResumeMusic).size(), 1u);

    // Music the game had paused (its pause menu) stays paused.
    audio.pauseBackgroundMusic();
    audio.pauseAll();
    audio.resumeAll();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(audio.getCalls(Op::ResumeMusic).size(), 1u);
}

TEST(Audio, TheBackgroundPausesEverySoundAndTheForegroundPlaysOnWhatWasPlaying) {
    testsupport::EngineHarness harness;
    RecordingAudioEngine audio;
    Audio::setInstance(&audio);
    audio.playBackgroundMusic("sounds/soundtrack.wav", true);
    // Nothing here calls pauseAll() itself: the backend's change of state alone must reach the
    // installed engine.
    harness.backend().enterBackground();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_TRUE(audio.isAllPaused());
    harness.backend().enterForeground();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EXPECT_FALSE(audio.isAllPaused());
    // The recorder is destroyed before the harness, which was declared first, so it must be
    // uninstalled before either goes.
    Audio::setInstance(nullptr);
}


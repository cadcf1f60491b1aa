#pragma once

#include "engine/audio/AudioEngine.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

/// A silent audio engine that keeps the calls with their arguments, and the state the calls imply
/// (volumes, which music plays, paused or not), so tests can check exactly what was asked. Only the
/// latest calls are kept (at least maxKeptCalls), so a long headless run does not grow without
/// bound; every call is still counted by kind.
class RecordingAudioEngine : public AudioEngine {
public:
    enum class Op {
        PreloadEffect,
        PreloadMusic,
        SetEffectsVolume,
        SetMusicVolume,
        PlayEffect,
        StopEffect,
        StopAllEffects,
        PlayMusic,
        StopMusic,
        PauseMusic,
        ResumeMusic,
        PauseAll,
        ResumeAll,
    };

    struct Call {
        Op op;
        std::string path;
        bool loop = false;
        float pitch = 1.0f;
        float pan = 0.0f;
        float gain = 1.0f;
        /// The volume of a volume call.
        float volume = 0.0f;
        /// The id a play returned or a stop named.
        unsigned id = 0;
    };

    void preloadEffect(const std::string& path) override;
    void preloadBackgroundMusic(const std::string& path) override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return _effectsVolume; }
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return _musicVolume; }
    unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f) override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void playBackgroundMusic(const std::string& path, bool loop = false) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return !_music.empty() && !_paused; }
    void pauseAll() override;
    void resumeAll() override;

    /// Calls kept beyond this many may be dropped, oldest first.
    static constexpr size_t maxKeptCalls = 4096;

    /// The latest calls in order: all of them while there were at most maxKeptCalls.
    const std::vector<Call>& getCalls() const { return _calls; }
    /// Every call of one kind since the start or the last clear, kept or not.
    size_t getCallCount(Op op) const;
    /// The calls of one kind, in order.
    std::vector<Call> getCalls(Op op) const;
    /// Paths of the effects played, in order.
    std::vector<std::string> getPlayedEffects() const;
    /// The music that is playing or paused ("" when none).
    const std::string& getCurrentMusic() const { return _music; }
    bool isMusicLooping() const { return _musicLoop; }
    /// Forgets the calls and the state.
    void clear();

private:
    void record(Call call);

    std::vector<Call> _calls;
    std::array<size_t, static_cast<size_t>(Op::ResumeAll) + 1> _counts{};
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    unsigned _nextId = 1;
    std::string _music;
    bool _musicLoop = false;
    bool _paused = false;
};

} // namespace engine

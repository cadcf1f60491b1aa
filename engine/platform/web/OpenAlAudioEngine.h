#pragma once

#include "engine/audio/AudioEngine.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

/// Sound in the browser through OpenAL (on Web Audio): effects on 32 sources with pitch, pan and
/// gain, one music source that loops, pauses and resumes, both volumes. Sounds are PCM WAV files
/// (WavFile), read once per path (preload or first play) and kept as buffers. The page's audio
/// starts on the player's first tap or key, as browsers ask; until then calls are remembered by
/// OpenAL and nothing is heard. Without an audio device every call is harmless.
class OpenAlAudioEngine : public AudioEngine {
public:
    static constexpr int sourceCount = 32;

    OpenAlAudioEngine();
    ~OpenAlAudioEngine() override;
    OpenAlAudioEngine(const OpenAlAudioEngine&) = delete;
    OpenAlAudioEngine& operator=(const OpenAlAudioEngine&) = delete;

    /// Opens the device and its sources; true when sound will play (reported once otherwise).
    bool open();
    bool isOpen() const { return _context != nullptr; }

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
    bool isBackgroundMusicPlaying() const override;
    /// Pauses the sounding sources and suspends the page's audio context; resumeAll resumes the
    /// context and plays on the sources it paused.
    void pauseAll() override;
    void resumeAll() override;

    /// True while the effect with that id is still sounding.
    bool isEffectPlaying(unsigned id) const;

private:
    struct Voice {
        unsigned source = 0;
        unsigned id = 0;
        float gain = 1.0f;
    };
    /// The buffer of a sound, loading it on first use; 0 when it cannot be read (reported once).
    unsigned buffer(const std::string& name);
    int voiceOf(unsigned id) const;

    void* _device = nullptr;
    void* _context = nullptr;
    std::vector<Voice> _voices;
    unsigned _music = 0;
    std::string _musicPath;
    std::map<std::string, unsigned> _buffers;
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    unsigned _nextId = 1;
    /// The sources pauseAll paused.
    std::vector<unsigned> _pausedByApp;
};

} // namespace engine

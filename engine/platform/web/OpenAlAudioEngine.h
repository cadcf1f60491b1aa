#pragma once

#include "engine/audio/AudioEngine.h"
#include "engine/platform/web/WavFile.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// Sound in the browser through OpenAL (on Web Audio): effects on 32 sources with pitch, pan and
/// gain, one music source that loops, pauses and resumes, both volumes. Sounds are Ogg Vorbis
/// (OggVorbisFile) or PCM WAV files (WavFile), read once per path and kept as buffers. A preload
/// is decoded later, a slice of a few milliseconds per task, so the start-up has no long task; a
/// sound played before its preload is done is decoded at once. The sounds come in a package of
/// their own that may still be on its way (Module.pyrelithSounds.pending): what is asked for
/// meanwhile is kept, and the music asked for starts when the package is in. The page's audio
/// starts on the player's first tap or key, as browsers ask; until then calls are remembered by
/// OpenAL and nothing is heard. Without an audio device every call is harmless.
class OpenAlAudioEngine : public AudioEngine {
public:
    static constexpr int sourceCount = 32;

    OpenAlAudioEngine();
    ~OpenAlAudioEngine() override;
    OpenAlAudioEngine(const OpenAlAudioEngine&) = delete;
    OpenAlAudioEngine& operator=(const OpenAlAudioEngine&) = delete;

    /// Arms the device: it opens at the player's first tap, click or key (browsers start audio only
    /// then, and making it is a long task the start-up need not wait for). Until then preloads are
    /// decoded and kept, effects are dropped and the music asked for starts with the audio. True.
    bool open();
    /// Opens the device and its sources now; true when sound will play (reported once otherwise).
    bool openNow();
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
    struct Decoding;
    /// The buffer of a sound, loading it on first use; 0 when it cannot be read (reported once)
    /// or is still on its way (kept for later, not reported).
    unsigned buffer(const std::string& name);
    /// The OpenAL buffer of decoded samples, or 0 (reported once).
    /// The samples of a sound, from its preload's decoding or read now; false when they cannot be
    /// had (reported once, or kept for later while its package is on its way).
    bool load(const std::string& name, WavFile::Sound& sound);
    unsigned upload(const std::string& name, const WavFile::Sound& sound);
    /// A sound loaded and kept: as a buffer, or as samples until the audio opens.
    void keep(const std::string& name);
    void queue(const std::string& name);
    void schedule(int delayMs);
    static void tick(void* engine);
    void work();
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
    // preloads still to decode, front first, and the one being decoded
    std::deque<std::string> _queue;
    std::unique_ptr<Decoding> _decoding;
    // asked for before the sounds package was in
    std::vector<std::string> _later;
    // decoded before the audio opened
    std::map<std::string, WavFile::Sound> _decoded;
    std::string _waitingMusic;
    bool _waitingLoop = false;
    bool _waitingPaused = false;
    bool _scheduled = false;
    /// The sources pauseAll paused.
    std::vector<unsigned> _pausedByApp;
};

} // namespace engine

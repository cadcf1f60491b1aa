#pragma once

#include "engine/audio/AudioEngine.h"

#include <memory>
#include <string>

namespace engine {

/// Sound through SDL_mixer: effects on 32 mixing channels, one music stream. Sounds are loaded
/// once per path (preload or first play) and kept. SDL_mixer cannot change pitch, so the pitch
/// argument is accepted and not applied. If the audio device cannot be opened the engine stays
/// silent and every call is harmless; run headless with SDL_AUDIODRIVER=dummy.
/// Preloads asked for before the device is open are kept, in order, and loaded when it opens, so an
/// app may open it after its first frame and still have every sound ready.
class SdlMixerAudioEngine : public AudioEngine {
public:
    SdlMixerAudioEngine();
    ~SdlMixerAudioEngine() override;
    SdlMixerAudioEngine(const SdlMixerAudioEngine&) = delete;
    SdlMixerAudioEngine& operator=(const SdlMixerAudioEngine&) = delete;

    /// Opens the audio device and loads the preloads asked for until then; true when sound will play.
    /// A machine without a sound device is no fault: false, nothing written (what the sound
    /// libraries print while they look for a device is kept off stderr), and the reason in
    /// getOpenError() for the caller to say as it sees fit.
    bool open();
    const std::string& getOpenError() const { return _openError; }
    bool isOpen() const;

    void preloadEffect(const std::string& path) override;
    void preloadBackgroundMusic(const std::string& path) override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override;
    unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f) override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void playBackgroundMusic(const std::string& path, bool loop = false) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    /// Holds every channel and the music; what the game plays meanwhile waits with them.
    void pauseAll() override;
    void resumeAll() override;

    /// True while the effect with that id is still sounding (or held by pauseAll()).
    bool isEffectPlaying(unsigned id) const;
    /// True while the effect with that id is held where it was.
    bool isEffectPaused(unsigned id) const;

private:
    std::string _openError;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine

#pragma once

#include <string>

namespace engine {

/// What the game asks of sound: short effects (several at once, each with an id) and one
/// background music. Paths are asset names. Volumes are 0..1 and clamped. Missing or unreadable
/// files are reported once and play nothing (an effect then returns id 0).
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    virtual void preloadEffect(const std::string& path) = 0;
    virtual void preloadBackgroundMusic(const std::string& path) = 0;

    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() const = 0;

    /// Starts an effect; `pitch` 1 is unchanged, `pan` -1 (left) .. 1 (right), `gain` 0..1 on top
    /// of the effects volume. Returns an id for stopEffect, never 0 on success.
    virtual unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f,
                                float pan = 0.0f, float gain = 1.0f) = 0;
    /// Stops the effect with that id if it still plays; unknown ids are ignored.
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;

    /// Replaces whatever music plays.
    virtual void playBackgroundMusic(const std::string& path, bool loop = false) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    /// True while music plays and is not paused.
    virtual bool isBackgroundMusicPlaying() const = 0;

    /// The app left the foreground (a hidden page, a minimised window): everything that sounds
    /// stops where it is and the device may be suspended. A second call before resumeAll does
    /// nothing. This default pauses the music only; engines with effects of their own pause those.
    virtual void pauseAll() {
        if (_allPaused) {
            return;
        }
        _allPaused = true;
        _musicToResume = isBackgroundMusicPlaying();
        if (_musicToResume) {
            pauseBackgroundMusic();
        }
    }
    /// Back in the foreground: what pauseAll stopped plays on, the music only if it was playing
    /// then (music the game had paused stays paused).
    virtual void resumeAll() {
        if (!_allPaused) {
            return;
        }
        _allPaused = false;
        if (_musicToResume) {
            resumeBackgroundMusic();
        }
        _musicToResume = false;
    }
    bool isAllPaused() const { return _allPaused; }

protected:
    bool _allPaused = false;
    bool _musicToResume = false;
};

} // namespace engine

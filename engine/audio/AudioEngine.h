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

    /// Silences everything for an app that leaves the screen (a minimised window, a hidden page):
    /// the music and the sounding effects pause where they are. resumeAll() brings back what
    /// pauseAll() paused and nothing else, so music the game had paused or stopped stays so. A second
    /// pauseAll() before the resume changes nothing. This base pauses the music only; a backend that
    /// can hold its effects extends both and calls them.
    virtual void pauseAll();
    virtual void resumeAll();
    /// True between pauseAll() and resumeAll().
    bool isAllPaused() const { return _allPaused; }

protected:
    // For engines that extend pauseAll()/resumeAll() with holds of their own.
    bool _allPaused = false;
    bool _musicHeld = false;
};

} // namespace engine

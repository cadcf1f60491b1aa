#pragma once

#include "engine/audio/AudioEngine.h"

namespace engine {

/// The audio engine the whole process uses. Until one is installed this is a recording engine,
/// which is silent, so code that plays sounds runs anywhere (tests, headless runs).
class Audio {
public:
    static AudioEngine* getInstance();
    /// Not owned; nullptr goes back to the built-in silent recording engine.
    static void setInstance(AudioEngine* engine);
    /// The installed engine's pauseAll() / resumeAll(): what the platforms call when the app leaves
    /// the screen and comes back.
    static void pauseAll();
    static void resumeAll();
};

} // namespace engine

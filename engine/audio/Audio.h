#pragma once

#include "engine/audio/AudioEngine.h"

#include <string>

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

    /// The file the engines load for a sound name: the game names its sounds once and ships them
    /// in another packing (the names it plays stay as they are). Without a map, the name itself.
    using FileMap = std::string (*)(const std::string& name);
    static void setFileMap(FileMap map);
    static std::string fileFor(const std::string& name);
};

} // namespace engine

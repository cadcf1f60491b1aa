/*
 * Keeps the process-wide engine pointer; with none installed, getInstance returns a static
 * recorder built on first use.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/RecordingAudioEngine.h"

namespace engine {

namespace {
AudioEngine* installed = nullptr;
}

AudioEngine* Audio::getInstance() {
    if (installed) {
        return installed;
    }
    static RecordingAudioEngine fallback;
    return &fallback;
}

void Audio::setInstance(AudioEngine* engine) {
    installed = engine;
}

} // namespace engine

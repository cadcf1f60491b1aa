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

void Audio::pauseAll() {
    getInstance()->pauseAll();
}

void Audio::resumeAll() {
    getInstance()->resumeAll();
}

void AudioEngine::pauseAll() {
    if (_allPaused) {
        return;
    }
    _allPaused = true;
    _musicHeld = isBackgroundMusicPlaying();
    if (_musicHeld) {
        pauseBackgroundMusic();
    }
}

void AudioEngine::resumeAll() {
    if (!_allPaused) {
        return;
    }
    _allPaused = false;
    if (_musicHeld) {
        _musicHeld = false;
        resumeBackgroundMusic();
    }
}

} // namespace engine

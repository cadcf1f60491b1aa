/*
 * Keeps the installed engine and the sound-name map for the process, and implements the base
 * engine's pause and resume.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/RecordingAudioEngine.h"

namespace engine {

namespace {
AudioEngine* installed = nullptr;
Audio::FileMap fileMap = nullptr;
} // namespace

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
    // A second pass would find the music already paused and clear _musicHeld, so resumeAll() would
    // leave it silent.
    if (_allPaused) {
        return;
    }
    _allPaused = true;
    // Read before pausing, since paused music no longer counts as playing.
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

void Audio::setFileMap(FileMap map) {
    fileMap = map;
}

std::string Audio::fileFor(const std::string& name) {
    return fileMap ? fileMap(name) : name;
}

} // namespace engine

#include "engine/platform/web/OpenAlAudioEngine.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/WavFile.h"

#include <AL/al.h>
#include <AL/alc.h>

// ALC_SOFT_pause_device as emscripten's OpenAL has it (suspends and resumes the AudioContext); its
// header does not declare them.
extern "C" {
void emscripten_alcDevicePauseSOFT(ALCdevice* device);
void emscripten_alcDeviceResumeSOFT(ALCdevice* device);
}

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool playing(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

} // namespace

OpenAlAudioEngine::OpenAlAudioEngine() = default;

OpenAlAudioEngine::~OpenAlAudioEngine() {
    if (!_context) {
        return;
    }
    for (Voice& voice : _voices) {
        alSourceStop(voice.source);
        alDeleteSources(1, &voice.source);
    }
    alSourceStop(_music);
    alDeleteSources(1, &_music);
    for (auto& entry : _buffers) {
        if (entry.second) {
            alDeleteBuffers(1, &entry.second);
        }
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(_context));
    alcCloseDevice(static_cast<ALCdevice*>(_device));
}

bool OpenAlAudioEngine::open() {
    if (_context) {
        return true;
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        ErrorLog::reportOnce("audio device could not be opened: the game is silent");
        return false;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        ErrorLog::reportOnce("audio context could not be made: the game is silent");
        if (context) {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        return false;
    }
    _device = device;
    _context = context;
    _voices.resize(sourceCount);
    for (Voice& voice : _voices) {
        alGenSources(1, &voice.source);
        // Panned by position around a listener at the origin, not by distance.
        alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(voice.source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    alGenSources(1, &_music);
    alSourcei(_music, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(_music, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(_music, AL_GAIN, _musicVolume);
    return true;
}

unsigned OpenAlAudioEngine::buffer(const std::string& name) {
    if (auto it = _buffers.find(name); it != _buffers.end()) {
        return it->second;
    }
    ALuint made = 0;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(name);
    WavFile::Sound sound;
    std::string error;
    if (path.empty()) {
        ErrorLog::reportOnce("sound not found: " + name);
    } else if (!WavFile::parse(FileUtils::getInstance()->getDataFromFile(path), sound, error)) {
        ErrorLog::reportOnce("sound could not be loaded: " + name + " (" + error + ")");
    } else if (sound.samples.empty()) {
        ErrorLog::reportOnce("sound could not be loaded: " + name + " (no samples)");
    } else {
        const ALenum format = sound.channels == 1 ? (sound.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                                  : (sound.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        alGenBuffers(1, &made);
        alBufferData(made, format, sound.samples.data(), static_cast<ALsizei>(sound.samples.size()),
                     sound.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            ErrorLog::reportOnce("sound could not be loaded: " + name + " (refused by OpenAL)");
            alDeleteBuffers(1, &made);
            made = 0;
        }
    }
    _buffers[name] = made;
    return made;
}

void OpenAlAudioEngine::preloadEffect(const std::string& path) {
    if (_context) {
        buffer(path);
    }
}

void OpenAlAudioEngine::preloadBackgroundMusic(const std::string& path) {
    if (_context) {
        buffer(path);
    }
}

void OpenAlAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    for (Voice& voice : _voices) {
        alSourcef(voice.source, AL_GAIN, _effectsVolume * voice.gain);
    }
}

void OpenAlAudioEngine::setBackgroundMusicVolume(float volume) {
    _musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (_context) {
        alSourcef(_music, AL_GAIN, _musicVolume);
    }
}

int OpenAlAudioEngine::voiceOf(unsigned id) const {
    for (std::size_t i = 0; i < _voices.size(); ++i) {
        if (_voices[i].id == id && playing(_voices[i].source)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

unsigned OpenAlAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    if (!_context) {
        return 0;
    }
    const ALuint sound = buffer(path);
    if (!sound) {
        return 0;
    }
    auto free = std::find_if(_voices.begin(), _voices.end(), [](const Voice& v) { return !playing(v.source); });
    if (free == _voices.end()) {
        // Every source busy: the effect is dropped, as the desktop's mixer does.
        return 0;
    }
    free->gain = std::clamp(gain, 0.0f, 1.0f);
    const float p = std::clamp(pan, -1.0f, 1.0f);
    alSourceStop(free->source);
    alSourcei(free->source, AL_BUFFER, static_cast<ALint>(sound));
    alSourcei(free->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(free->source, AL_PITCH, std::clamp(pitch, 0.25f, 4.0f));
    alSourcef(free->source, AL_GAIN, _effectsVolume * free->gain);
    // On a half circle in front of the listener: -1 is hard left, 1 hard right.
    alSource3f(free->source, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
    alSourcePlay(free->source);
    free->id = _nextId++;
    if (_nextId == 0) {
        _nextId = 1;
    }
    return free->id;
}

bool OpenAlAudioEngine::isEffectPlaying(unsigned id) const {
    return _context && id != 0 && voiceOf(id) >= 0;
}

void OpenAlAudioEngine::stopEffect(unsigned id) {
    if (!_context || id == 0) {
        return;
    }
    if (const int voice = voiceOf(id); voice >= 0) {
        alSourceStop(_voices[static_cast<std::size_t>(voice)].source);
    }
}

void OpenAlAudioEngine::stopAllEffects() {
    for (Voice& voice : _voices) {
        alSourceStop(voice.source);
    }
}

void OpenAlAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    if (!_context) {
        return;
    }
    alSourceStop(_music);
    const ALuint sound = buffer(path);
    if (!sound) {
        _musicPath.clear();
        return;
    }
    alSourcei(_music, AL_BUFFER, static_cast<ALint>(sound));
    alSourcei(_music, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(_music, AL_GAIN, _musicVolume);
    alSourcePlay(_music);
    _musicPath = path;
}

void OpenAlAudioEngine::stopBackgroundMusic() {
    if (_context) {
        alSourceStop(_music);
    }
}

void OpenAlAudioEngine::pauseBackgroundMusic() {
    if (_context && playing(_music)) {
        alSourcePause(_music);
    }
}

void OpenAlAudioEngine::resumeBackgroundMusic() {
    if (!_context) {
        return;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(_music, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        alSourcePlay(_music);
    }
}

bool OpenAlAudioEngine::isBackgroundMusicPlaying() const {
    return _context && playing(_music);
}

void OpenAlAudioEngine::pauseAll() {
    if (!_context || _allPaused) {
        return;
    }
    _allPaused = true;
    _pausedByApp.clear();
    for (const Voice& voice : _voices) {
        if (playing(voice.source)) {
            alSourcePause(voice.source);
            _pausedByApp.push_back(voice.source);
        }
    }
    _musicToResume = playing(_music);
    if (_musicToResume) {
        alSourcePause(_music);
        _pausedByApp.push_back(_music);
    }
    // The page's AudioContext is suspended: the browser's audio output stops altogether.
    emscripten_alcDevicePauseSOFT(static_cast<ALCdevice*>(_device));
}

void OpenAlAudioEngine::resumeAll() {
    if (!_context || !_allPaused) {
        return;
    }
    _allPaused = false;
    _musicToResume = false;
    emscripten_alcDeviceResumeSOFT(static_cast<ALCdevice*>(_device));
    for (const unsigned source : _pausedByApp) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // A source stopped or restarted while away (a new sound) is left as it is.
        if (state == AL_PAUSED) {
            alSourcePlay(source);
        }
    }
    _pausedByApp.clear();
}

} // namespace engine

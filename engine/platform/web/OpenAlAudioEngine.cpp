#include "engine/platform/web/OpenAlAudioEngine.h"

#include "engine/audio/Audio.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/OggVorbisFile.h"
#include "engine/platform/web/WavFile.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>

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

// Milliseconds of decoding per task, and the frames decoded between looks at the clock (about
// 0.2 ms of work each): a task stays far below the 50 ms that make a page feel stuck.
constexpr double sliceMs = 6.0;
constexpr std::size_t framesPerStep = 4096;

EM_JS(int, pyrelith_sounds_pending, (), {
    return Module["pyrelithSounds"] && Module["pyrelithSounds"]["pending"] ? 1 : 0;
});

// The packed sounds are Ogg Vorbis; a WAV file (a test's, an older asset root) still plays.
bool decode(const std::vector<uint8_t>& bytes, WavFile::Sound& sound, std::string& error) {
    return OggVorbisFile::looksLikeOgg(bytes) ? OggVorbisFile::decode(bytes, sound, error)
                                              : WavFile::parse(bytes, sound, error);
}

// A paused source counts as not playing, so isBackgroundMusicPlaying is false during a pause.
bool playing(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

} // namespace

struct OpenAlAudioEngine::Decoding {
    std::string name;
    OggVorbisFile::Decoder decoder;
};

OpenAlAudioEngine::OpenAlAudioEngine() = default;

OpenAlAudioEngine::~OpenAlAudioEngine() {
    if (!_context) {
        return;
    }
    // Sources go before buffers, as OpenAL refuses to delete a buffer still attached to a source.
    // The context has to stay current until both are gone.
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

namespace {
OpenAlAudioEngine* armed = nullptr;

// The first tap, click or key of the player opens the audio: browsers start sound only then, and
// making the audio context is tens of milliseconds that the start-up need not wait for.
EM_JS(void, pyrelith_open_audio_on_gesture, (), {
    var kinds = ["pointerdown", "touchstart", "mousedown", "keydown"];
    var open = function() {
        kinds.forEach(function(kind) { window.removeEventListener(kind, open, true); });
        if (Module["_pyrelith_open_audio"]) Module["_pyrelith_open_audio"]();
    };
    kinds.forEach(function(kind) { window.addEventListener(kind, open, true); });
});
} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void pyrelith_open_audio() {
    if (armed) {
        armed->openNow();
    }
}

bool OpenAlAudioEngine::open() {
    if (_context) {
        return true;
    }
    if (armed != this) {
        armed = this;
        pyrelith_open_audio_on_gesture();
    }
    return true;
}

bool OpenAlAudioEngine::openNow() {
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
    // what was decoded meanwhile goes up, and the music asked for starts
    for (auto& [name, sound] : _decoded) {
        _buffers[name] = upload(name, sound);
    }
    _decoded.clear();
    work();
    return true;
}

unsigned OpenAlAudioEngine::buffer(const std::string& name) {
    if (auto it = _buffers.find(name); it != _buffers.end()) {
        return it->second;
    }
    if (!_context) {
        return 0;
    }
    WavFile::Sound sound;
    if (auto it = _decoded.find(name); it != _decoded.end()) {
        sound = std::move(it->second);
        _decoded.erase(it);
    } else if (!load(name, sound)) {
        return _buffers.count(name) ? _buffers[name] : 0;
    }
    return _buffers[name] = upload(name, sound);
}

bool OpenAlAudioEngine::load(const std::string& name, WavFile::Sound& sound) {
    std::string error;
    bool decoded = false;
    if (_decoding && _decoding->name == name) {
        // asked for while its preload is decoding: the rest of it now
        decoded = _decoding->decoder.step(static_cast<std::size_t>(-1)) == OggVorbisFile::Decoder::Status::Done;
        if (decoded) {
            sound = _decoding->decoder.takeSound();
        } else {
            error = _decoding->decoder.error();
        }
        _decoding.reset();
    } else {
        const std::string path = FileUtils::getInstance()->fullPathForFilename(Audio::fileFor(name));
        if (path.empty()) {
            if (pyrelith_sounds_pending()) {
                // the sounds package is on its way: asked for again once it is in
                if (std::find(_later.begin(), _later.end(), name) == _later.end()) {
                    _later.push_back(name);
                }
                schedule(250);
                return false;
            }
            ErrorLog::reportOnce("sound not found: " + name);
            _buffers[name] = 0;
            return false;
        }
        decoded = decode(FileUtils::getInstance()->getDataFromFile(path), sound, error);
    }
    if (decoded && sound.samples.empty()) {
        decoded = false;
        error = "no samples";
    }
    if (!decoded) {
        ErrorLog::reportOnce("sound could not be loaded: " + name + " (" + error + ")");
        _buffers[name] = 0;
    }
    return decoded;
}

unsigned OpenAlAudioEngine::upload(const std::string& name, const WavFile::Sound& sound) {
    ALuint made = 0;
    const ALenum format = sound.channels == 1 ? (sound.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                              : (sound.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    alGenBuffers(1, &made);
    alBufferData(made, format, sound.samples.data(), static_cast<ALsizei>(sound.samples.size()), sound.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        ErrorLog::reportOnce("sound could not be loaded: " + name + " (refused by OpenAL)");
        alDeleteBuffers(1, &made);
        made = 0;
    }
    return made;
}

void OpenAlAudioEngine::queue(const std::string& name) {
    if (_buffers.count(name) || _decoded.count(name) || (_decoding && _decoding->name == name) ||
        std::find(_queue.begin(), _queue.end(), name) != _queue.end()) {
        return;
    }
    _queue.push_back(name);
    schedule(0);
}

void OpenAlAudioEngine::schedule(int delayMs) {
    if (!_scheduled) {
        _scheduled = true;
        emscripten_async_call(&OpenAlAudioEngine::tick, this, delayMs);
    }
}

void OpenAlAudioEngine::tick(void* engine) {
    static_cast<OpenAlAudioEngine*>(engine)->work();
}

// One task's share of the loading: the sounds asked for before their package was in, once it is,
// the music that was to play meanwhile, and preloads decoded for at most sliceMs.
void OpenAlAudioEngine::work() {
    _scheduled = false;
    if (!_later.empty() && !pyrelith_sounds_pending()) {
        for (std::string& name : _later) {
            _queue.push_back(std::move(name));
        }
        _later.clear();
    }
    if (_context && !_waitingMusic.empty() && !pyrelith_sounds_pending()) {
        // the music asked for before the audio opened or before its package was in
        const std::string music = std::move(_waitingMusic);
        _waitingMusic.clear();
        const bool paused = _waitingPaused;
        playBackgroundMusic(music, _waitingLoop);
        if (paused) {
            alSourcePause(_music);
        }
    }
    const double end = emscripten_get_now() + sliceMs;
    while (!_queue.empty() && emscripten_get_now() < end) {
        const std::string name = _queue.front();
        if (_buffers.count(name) || _decoded.count(name)) {
            _queue.pop_front();
            continue;
        }
        if (!_decoding) {
            const std::string path = FileUtils::getInstance()->fullPathForFilename(Audio::fileFor(name));
            std::vector<uint8_t> bytes = path.empty() ? std::vector<uint8_t>{} : FileUtils::getInstance()->getDataFromFile(path);
            std::string error;
            auto decoding = std::make_unique<Decoding>();
            decoding->name = name;
            if (!OggVorbisFile::looksLikeOgg(bytes) || !decoding->decoder.start(std::move(bytes), error)) {
                // missing, still to come, a WAV file or a broken one: load() says which
                _queue.pop_front();
                keep(name);
                continue;
            }
            _decoding = std::move(decoding);
        }
        const auto status = _decoding->decoder.step(framesPerStep);
        if (status != OggVorbisFile::Decoder::Status::More) {
            _queue.pop_front();
            keep(name); // takes the decoded samples (or reports the failure)
        }
    }
    if (!_queue.empty()) {
        schedule(0);
    } else if (!_later.empty()) {
        schedule(250);
    }
}

void OpenAlAudioEngine::keep(const std::string& name) {
    WavFile::Sound sound;
    if (!load(name, sound)) {
        return;
    }
    if (_context) {
        _buffers[name] = upload(name, sound);
    } else {
        _decoded[name] = std::move(sound);
    }
}

void OpenAlAudioEngine::preloadEffect(const std::string& path) {
    queue(path);
}

void OpenAlAudioEngine::preloadBackgroundMusic(const std::string& path) {
    queue(path);
}

void OpenAlAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    for (Voice& voice : _voices) {
        // Each voice keeps its own gain so that the overall volume can change while it sounds:
        // volume 0.5 over a gain of 0.8 gives 0.4.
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
        // A voice keeps its id after its sound ends, until the source is reused, so a matching id
        // alone does not prove that the effect still sounds.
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
    // The clamp also keeps 1 - p * p from going negative under the square root. A pan of 0.6
    // places the source at (0.6, 0, -0.8), still one unit from the listener.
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
    // Id 0 means no effect, so the counter skips it when it wraps around.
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
    // An id whose effect has ended finds no voice, so a late stop does not cut off another effect
    // that has since taken the source.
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
        // before the player's first tap: it starts with the audio
        _waitingMusic = path;
        _waitingLoop = loop;
        _waitingPaused = false;
        return;
    }
    alSourceStop(_music);
    _waitingMusic.clear();
    const ALuint sound = buffer(path);
    if (!sound) {
        _musicPath.clear();
        if (!_buffers.count(path)) {
            // its package is still on its way: it starts when it is in
            _waitingMusic = path;
            _waitingLoop = loop;
            _waitingPaused = false;
        }
        return;
    }
    alSourcei(_music, AL_BUFFER, static_cast<ALint>(sound));
    alSourcei(_music, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(_music, AL_GAIN, _musicVolume);
    alSourcePlay(_music);
    _musicPath = path;
}

void OpenAlAudioEngine::stopBackgroundMusic() {
    _waitingMusic.clear();
    if (_context) {
        alSourceStop(_music);
    }
}

void OpenAlAudioEngine::pauseBackgroundMusic() {
    _waitingPaused = true;
    if (_context && playing(_music)) {
        alSourcePause(_music);
    }
}

void OpenAlAudioEngine::resumeBackgroundMusic() {
    _waitingPaused = false;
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
    _musicHeld = playing(_music);
    if (_musicHeld) {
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
    _musicHeld = false;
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

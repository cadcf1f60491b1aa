/*
 * Plays effects and one music stream through SDL_mixer functions looked up at run time. open()
 * loads the library, starts SDL audio, opens the device, applies the stored volumes and then loads
 * the queued preloads. Until it succeeds, volumes are remembered and preloads queued, while play
 * calls return without sounding. Loaded sounds stay in Impl's maps, keyed by the name they were
 * asked for, until the destructor frees them. playEffect() hands out an id and records it on the
 * channel it got; later calls about that effect find the channel again through channelOf().
 */
#include "engine/platform/sdl/SdlMixerAudioEngine.h"

#include "engine/audio/Audio.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace engine {

namespace {
constexpr int channelCount = 32;

// SDL_mixer is loaded when the device opens rather than linked: it brings some forty libraries
// (decoders, a synthesizer and theirs) that the first frame has no use for and that would be mapped
// and relocated before it.
#define PYRELITH_MIXER_FUNCTIONS(X)                                                                        \
    X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(Volume) X(VolumeMusic) X(LoadWAV) X(LoadMUS)          \
    X(FreeChunk) X(FreeMusic) X(HaltChannel) X(HaltMusic) X(PlayChannel) X(SetPanning) X(Playing)           \
    X(PlayMusic) X(PauseMusic) X(ResumeMusic) X(PlayingMusic) X(PausedMusic) X(Pause) X(Resume) X(Paused)

// Holds one pointer per listed function, named without the Mix_ prefix. decltype takes just the
// type from the header and needs no linking; a name added to the list gets both its pointer and
// its lookup.
struct MixerLibrary {
#define PYRELITH_MIXER_POINTER(name) decltype(&::Mix_##name) name = nullptr;
    PYRELITH_MIXER_FUNCTIONS(PYRELITH_MIXER_POINTER)
#undef PYRELITH_MIXER_POINTER
    void* handle = nullptr;
    // Set on the first attempt, so a failed load is not repeated and a later open() fails at once.
    bool tried = false;

    /// True once every function is there; the reason in `error` otherwise.
    bool load(std::string& error) {
        if (handle || tried) {
            if (!handle) {
                error = "SDL_mixer could not be loaded";
            }
            return handle != nullptr;
        }
        tried = true;
        for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer-2.0.0.dylib", "SDL2_mixer.dll"}) {
            if ((handle = SDL_LoadObject(name))) {
                break;
            }
        }
        bool complete = handle != nullptr;
// The first missing function stops the remaining lookups, so SDL_GetError() below still describes
// it and a partly filled table counts as a failure.
#define PYRELITH_MIXER_LOOKUP(name)                                                                        \
    if (complete) {                                                                                        \
        name = reinterpret_cast<decltype(name)>(SDL_LoadFunction(handle, "Mix_" #name));                  \
        complete = name != nullptr;                                                                        \
    }
        PYRELITH_MIXER_FUNCTIONS(PYRELITH_MIXER_LOOKUP)
#undef PYRELITH_MIXER_LOOKUP
        if (!complete) {
            error = std::string("SDL_mixer could not be loaded: ") + SDL_GetError();
            if (handle) {
                SDL_UnloadObject(handle);
                handle = nullptr;
            }
        }
        return complete;
    }
};
#undef PYRELITH_MIXER_FUNCTIONS

/// Process-wide: the library stays loaded once it was.
MixerLibrary& mixer() {
    static MixerLibrary library;
    return library;
}

// Adding 0.5 rounds to the nearest step of SDL_mixer's 0 to 128 range: 0.7 gives 89.6 + 0.5, cut
// to 90.
int mixVolume(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}
} // namespace

struct SdlMixerAudioEngine::Impl {
    bool open = false;
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;
    // A failed load is kept as nullptr so it is reported and tried once.
    std::map<std::string, Mix_Chunk*> chunks;
    std::map<std::string, Mix_Music*> musics;
    // What was last played on a channel. The entry outlives the effect, so an id here does not
    // prove that it still sounds; the gain is kept so a new effects volume can be multiplied in
    // again.
    struct Channel {
        unsigned id = 0;
        float gain = 1.0f;
    };
    std::vector<Channel> channels = std::vector<Channel>(channelCount);
    unsigned nextId = 1;
    // Preloads asked for while closed: the path and whether it is music.
    std::vector<std::pair<std::string, bool>> pending;
    // Music the game started while everything was paused: it sounds once the app is back.
    bool musicStartedWhileAway = false;

    // Needs the device open, because SDL_mixer converts a WAV to the device's format as it loads.
    // The map keeps ownership of the chunk, so callers must not free it.
    Mix_Chunk* chunk(const std::string& name) {
        auto it = chunks.find(name);
        if (it != chunks.end()) {
            return it->second;
        }
        Mix_Chunk* loaded = nullptr;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(Audio::fileFor(name));
        if (path.empty()) {
            ErrorLog::reportOnce("sound not found: " + name);
        } else if (!(loaded = mixer().LoadWAV(path.c_str()))) {
            ErrorLog::reportOnce("sound could not be loaded: " + name + " (" + Mix_GetError() + ")");
        }
        chunks[name] = loaded;
        return loaded;
    }

    Mix_Music* music(const std::string& name) {
        auto it = musics.find(name);
        if (it != musics.end()) {
            return it->second;
        }
        Mix_Music* loaded = nullptr;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(Audio::fileFor(name));
        if (path.empty()) {
            ErrorLog::reportOnce("music not found: " + name);
        } else if (!(loaded = mixer().LoadMUS(path.c_str()))) {
            ErrorLog::reportOnce("music could not be loaded: " + name + " (" + Mix_GetError() + ")");
        }
        musics[name] = loaded;
        return loaded;
    }

    // Finds the channel still sounding this id, or -1. A held channel still counts as playing to
    // SDL_mixer, so paused effects are found too.
    int channelOf(unsigned id) const {
        // Channels not used yet carry id 0, so 0 must not be searched for.
        if (id == 0) {
            return -1;
        }
        for (int c = 0; c < channelCount; ++c) {
            // A finished channel may have been reused by a later effect, which then carries its own id.
            if (channels[c].id == id && mixer().Playing(c)) {
                return c;
            }
        }
        return -1;
    }
};

SdlMixerAudioEngine::SdlMixerAudioEngine() : _impl(std::make_unique<Impl>()) {}

// Without an open device nothing was loaded, so there is nothing to free. Otherwise playback stops
// before the sounds it reads are freed, and the device closes before the audio subsystem quits.
SdlMixerAudioEngine::~SdlMixerAudioEngine() {
    if (!_impl->open) {
        return;
    }
    mixer().HaltChannel(-1);
    mixer().HaltMusic();
    for (auto& entry : _impl->chunks) {
        if (entry.second) {
            mixer().FreeChunk(entry.second);
        }
    }
    for (auto& entry : _impl->musics) {
        if (entry.second) {
            mixer().FreeMusic(entry.second);
        }
    }
    mixer().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {
/// Sends stderr to /dev/null while it lives: the sound libraries print every device they fail to
/// find (ALSA a line per configuration step), which tells a player nothing.
class QuietStderr {
public:
    // Flushing first sends text already buffered to the real stderr. The descriptor is redirected
    // for the whole process, so what other threads write to it meanwhile is lost as well.
    QuietStderr() {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    // Text buffered while quiet is flushed before the saved descriptor is put back, so it does not
    // appear afterwards; -1 means none was saved and nothing was redirected.
    ~QuietStderr() {
        std::fflush(stderr);
        if (_saved >= 0) {
            dup2(_saved, STDERR_FILENO);
            close(_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved = -1;
};
} // namespace

bool SdlMixerAudioEngine::open() {
    if (_impl->open) {
        return true;
    }
    _openError.clear();
    if (!mixer().load(_openError)) {
        return false;
    }
    {
        // Lives to the end of this block, early returns included, so messages printed while the
        // preloads load below are not swallowed.
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            _openError = SDL_GetError();
            return false;
        }
        // 1024 sample frames at 44100 Hz make a buffer of about 23 ms.
        if (mixer().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            _openError = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    mixer().AllocateChannels(channelCount);
    mixer().VolumeMusic(mixVolume(_impl->musicVolume));
    for (int c = 0; c < channelCount; ++c) {
        mixer().Volume(c, mixVolume(_impl->effectsVolume * _impl->channels[c].gain));
    }
    _impl->open = true;
    std::vector<std::pair<std::string, bool>> pending;
    pending.swap(_impl->pending);
    for (const auto& [path, music] : pending) {
        if (music) {
            _impl->music(path);
        } else {
            _impl->chunk(path);
        }
    }
    return true;
}

bool SdlMixerAudioEngine::isOpen() const {
    return _impl->open;
}

void SdlMixerAudioEngine::preloadEffect(const std::string& path) {
    if (_impl->open) {
        _impl->chunk(path);
    } else {
        _impl->pending.emplace_back(path, false);
    }
}

void SdlMixerAudioEngine::preloadBackgroundMusic(const std::string& path) {
    if (_impl->open) {
        _impl->music(path);
    } else {
        _impl->pending.emplace_back(path, true);
    }
}

void SdlMixerAudioEngine::setEffectsVolume(float volume) {
    _impl->effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    if (!_impl->open) {
        return;
    }
    // Sounding effects change at once and keep their own share: volume 0.5 with gain 0.5 gives
    // 0.25, which is 32 of 128.
    for (int c = 0; c < channelCount; ++c) {
        mixer().Volume(c, mixVolume(_impl->effectsVolume * _impl->channels[c].gain));
    }
}

float SdlMixerAudioEngine::getEffectsVolume() const {
    return _impl->effectsVolume;
}

void SdlMixerAudioEngine::setBackgroundMusicVolume(float volume) {
    _impl->musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (_impl->open) {
        mixer().VolumeMusic(mixVolume(_impl->musicVolume));
    }
}

float SdlMixerAudioEngine::getBackgroundMusicVolume() const {
    return _impl->musicVolume;
}

// Returns 0 when the engine is closed, the sound could not be loaded or no channel is free;
// otherwise an id for the stop and query calls.
unsigned SdlMixerAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                         float gain) {
    if (!_impl->open) {
        return 0;
    }
    Mix_Chunk* chunk = _impl->chunk(path);
    if (!chunk) {
        return 0;
    }
    // Channel -1 asks for a free one; the last argument counts repeats, so 0 plays once and -1
    // loops without end.
    const int channel = mixer().PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= channelCount) {
        // Every channel busy: the effect is dropped, as a phone's mixer would.
        return 0;
    }
    const float g = std::clamp(gain, 0.0f, 1.0f);
    // A channel keeps the volume of its previous effect, so it is set anew for each play.
    mixer().Volume(channel, mixVolume(_impl->effectsVolume * g));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // The centre is full on both sides and panning lowers just the far one: pan 0.5 gives left 127
    // and right 255.
    const auto left = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f - p));
    const auto right = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f + p));
    mixer().SetPanning(channel, left, right);
    const unsigned id = _impl->nextId++;
    // After the largest unsigned value the counter wraps to 0, which means no effect and is
    // skipped.
    if (_impl->nextId == 0) {
        _impl->nextId = 1;
    }
    // This overwrites the channel's earlier id, so stopEffect() with that one leaves the new
    // effect alone.
    _impl->channels[channel] = Impl::Channel{id, g};
    if (isAllPaused()) {
        // Asked for while the app is away: it waits with the others and sounds on the way back.
        mixer().Pause(channel);
    }
    return id;
}

void SdlMixerAudioEngine::stopEffect(unsigned id) {
    if (!_impl->open) {
        return;
    }
    const int channel = _impl->channelOf(id);
    if (channel >= 0) {
        mixer().HaltChannel(channel);
    }
}

bool SdlMixerAudioEngine::isEffectPlaying(unsigned id) const {
    return _impl->open && _impl->channelOf(id) >= 0;
}

void SdlMixerAudioEngine::stopAllEffects() {
    if (_impl->open) {
        mixer().HaltChannel(-1);
    }
}

void SdlMixerAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    if (!_impl->open) {
        return;
    }
    Mix_Music* music = _impl->music(path);
    if (!music) {
        return;
    }
    // The count here is of plays, not repeats, so once is 1 where PlayChannel takes 0.
    if (mixer().PlayMusic(music, loop ? -1 : 1) != 0) {
        ErrorLog::reportOnce("music could not be played: " + path + " (" + Mix_GetError() + ")");
    } else if (isAllPaused()) {
        mixer().PauseMusic();
        _impl->musicStartedWhileAway = true;
    }
}

void SdlMixerAudioEngine::stopBackgroundMusic() {
    if (_impl->open) {
        mixer().HaltMusic();
    }
}

void SdlMixerAudioEngine::pauseBackgroundMusic() {
    if (_impl->open) {
        mixer().PauseMusic();
    }
}

void SdlMixerAudioEngine::resumeBackgroundMusic() {
    if (_impl->open) {
        mixer().ResumeMusic();
    }
}

void SdlMixerAudioEngine::pauseAll() {
    if (isAllPaused()) {
        return;
    }
    AudioEngine::pauseAll();
    if (_impl->open) {
        // SDL_mixer marks a held channel with SDL_GetTicks(), and a mark of 0 reads as not held:
        // in the first millisecond after SDL started, wait that millisecond out.
        while (SDL_GetTicks() == 0) {
            SDL_Delay(1);
        }
        mixer().Pause(-1);
    }
}

void SdlMixerAudioEngine::resumeAll() {
    if (!isAllPaused()) {
        return;
    }
    AudioEngine::resumeAll();
    if (_impl->open) {
        mixer().Resume(-1);
        // Music started during the pause was put on hold by playBackgroundMusic() and is released
        // here.
        if (_impl->musicStartedWhileAway) {
            mixer().ResumeMusic();
        }
    }
    _impl->musicStartedWhileAway = false;
}

bool SdlMixerAudioEngine::isEffectPaused(unsigned id) const {
    if (!_impl->open) {
        return false;
    }
    const int channel = _impl->channelOf(id);
    return channel >= 0 && mixer().Paused(channel) != 0;
}

bool SdlMixerAudioEngine::isBackgroundMusicPlaying() const {
    // PlayingMusic() stays nonzero while the music is paused, so the second test is needed.
    return _impl->open && mixer().PlayingMusic() != 0 && mixer().PausedMusic() == 0;
}

} // namespace engine

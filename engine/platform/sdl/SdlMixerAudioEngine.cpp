#include "engine/platform/sdl/SdlMixerAudioEngine.h"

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
    struct Channel {
        unsigned id = 0;
        float gain = 1.0f;
    };
    std::vector<Channel> channels = std::vector<Channel>(channelCount);
    unsigned nextId = 1;
    // Preloads asked for while closed: the path and whether it is music.
    std::vector<std::pair<std::string, bool>> pending;

    Mix_Chunk* chunk(const std::string& name) {
        auto it = chunks.find(name);
        if (it != chunks.end()) {
            return it->second;
        }
        Mix_Chunk* loaded = nullptr;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(name);
        if (path.empty()) {
            ErrorLog::reportOnce("sound not found: " + name);
        } else if (!(loaded = Mix_LoadWAV(path.c_str()))) {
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
        const std::string path = FileUtils::getInstance()->fullPathForFilename(name);
        if (path.empty()) {
            ErrorLog::reportOnce("music not found: " + name);
        } else if (!(loaded = Mix_LoadMUS(path.c_str()))) {
            ErrorLog::reportOnce("music could not be loaded: " + name + " (" + Mix_GetError() + ")");
        }
        musics[name] = loaded;
        return loaded;
    }

    int channelOf(unsigned id) const {
        if (id == 0) {
            return -1;
        }
        for (int c = 0; c < channelCount; ++c) {
            // A finished channel may have been reused by a later effect, which then carries its own id.
            if (channels[c].id == id && Mix_Playing(c)) {
                return c;
            }
        }
        return -1;
    }
};

SdlMixerAudioEngine::SdlMixerAudioEngine() : _impl(std::make_unique<Impl>()) {}

SdlMixerAudioEngine::~SdlMixerAudioEngine() {
    if (!_impl->open) {
        return;
    }
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& entry : _impl->chunks) {
        if (entry.second) {
            Mix_FreeChunk(entry.second);
        }
    }
    for (auto& entry : _impl->musics) {
        if (entry.second) {
            Mix_FreeMusic(entry.second);
        }
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {
/// Sends stderr to /dev/null while it lives: the sound libraries print every device they fail to
/// find (ALSA a line per configuration step), which tells a player nothing.
class QuietStderr {
public:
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
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            _openError = SDL_GetError();
            return false;
        }
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            _openError = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    Mix_AllocateChannels(channelCount);
    Mix_VolumeMusic(mixVolume(_impl->musicVolume));
    for (int c = 0; c < channelCount; ++c) {
        Mix_Volume(c, mixVolume(_impl->effectsVolume * _impl->channels[c].gain));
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
    for (int c = 0; c < channelCount; ++c) {
        Mix_Volume(c, mixVolume(_impl->effectsVolume * _impl->channels[c].gain));
    }
}

float SdlMixerAudioEngine::getEffectsVolume() const {
    return _impl->effectsVolume;
}

void SdlMixerAudioEngine::setBackgroundMusicVolume(float volume) {
    _impl->musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (_impl->open) {
        Mix_VolumeMusic(mixVolume(_impl->musicVolume));
    }
}

float SdlMixerAudioEngine::getBackgroundMusicVolume() const {
    return _impl->musicVolume;
}

unsigned SdlMixerAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                         float gain) {
    if (!_impl->open) {
        return 0;
    }
    Mix_Chunk* chunk = _impl->chunk(path);
    if (!chunk) {
        return 0;
    }
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= channelCount) {
        // Every channel busy: the effect is dropped, as a phone's mixer would.
        return 0;
    }
    const float g = std::clamp(gain, 0.0f, 1.0f);
    Mix_Volume(channel, mixVolume(_impl->effectsVolume * g));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto left = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f - p));
    const auto right = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f + p));
    Mix_SetPanning(channel, left, right);
    const unsigned id = _impl->nextId++;
    if (_impl->nextId == 0) {
        _impl->nextId = 1;
    }
    _impl->channels[channel] = Impl::Channel{id, g};
    return id;
}

void SdlMixerAudioEngine::stopEffect(unsigned id) {
    if (!_impl->open) {
        return;
    }
    const int channel = _impl->channelOf(id);
    if (channel >= 0) {
        Mix_HaltChannel(channel);
    }
}

bool SdlMixerAudioEngine::isEffectPlaying(unsigned id) const {
    return _impl->open && _impl->channelOf(id) >= 0;
}

void SdlMixerAudioEngine::stopAllEffects() {
    if (_impl->open) {
        Mix_HaltChannel(-1);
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
    if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
        ErrorLog::reportOnce("music could not be played: " + path + " (" + Mix_GetError() + ")");
    }
}

void SdlMixerAudioEngine::stopBackgroundMusic() {
    if (_impl->open) {
        Mix_HaltMusic();
    }
}

void SdlMixerAudioEngine::pauseBackgroundMusic() {
    if (_impl->open) {
        Mix_PauseMusic();
    }
}

void SdlMixerAudioEngine::resumeBackgroundMusic() {
    if (_impl->open) {
        Mix_ResumeMusic();
    }
}

bool SdlMixerAudioEngine::isBackgroundMusicPlaying() const {
    return _impl->open && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

} // namespace engine

/*
 * Joins the loop, text, sound and system services into one Platform table of borrowed pointers; in
 * a window, the first frame triggers the opening of sound.
 */
#include "engine/platform/sdl/SdlPlatform.h"

#include <utility>

namespace engine {

SdlPlatform::SdlPlatform(Backend& loop) : _loop(&loop) {}

SdlPlatform::SdlPlatform(const SdlBackend::Options& window, std::function<void(bool opened)> soundOpened)
    : _audio(std::make_unique<SdlMixerAudioEngine>()) {
    SdlBackend::Options options = window;
    // The captured raw audio pointer stays valid because _window, declared after _audio, is
    // destroyed first. The caller's own afterFirstFrame still runs, last.
    options.afterFirstFrame = [audio = _audio.get(), soundOpened = std::move(soundOpened),
                               then = window.afterFirstFrame] {
        const bool opened = audio->open();
        if (soundOpened) {
            soundOpened(opened);
        }
        if (then) {
            then();
        }
    };
    _window = std::make_unique<SdlBackend>(options);
    _loop = _window.get();
}

Platform SdlPlatform::supply() {
    Platform platform;
    platform.backend = _loop;
    platform.text = &_text;
    platform.audio = _audio.get();
    platform.system = &_system;
    return platform;
}

} // namespace engine

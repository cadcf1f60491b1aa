#pragma once

#include "engine/app/Platform.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/platform/sdl/SdlMixerAudioEngine.h"
#include "engine/platform/sdl/SdlSystemServices.h"
#include "engine/platform/sdl/SdlTextRasterizer.h"

#include <functional>
#include <memory>

namespace engine {

/// What the desktop supplies (see engine::Platform): text through SDL_ttf and the system's
/// browser, clipboard and network state for every run, and for a run in a window the window itself
/// (SdlBackend) and its sound through SDL_mixer. The sound device opens right after the first frame
/// is presented, so the window shows sooner; the boot's preloads wait for it. File calls and the
/// data folder are the operating system's and the caller's.
class SdlPlatform {
public:
    /// The services on another loop (the headless backend, kept by the caller): supply() gives
    /// that loop, the text and the system services, and no sound.
    explicit SdlPlatform(Backend& loop);
    /// The window made from `window`, its sound and the services. `soundOpened` is told once,
    /// after the first frame, whether the sound device opened (a machine without one plays silent).
    SdlPlatform(const SdlBackend::Options& window, std::function<void(bool opened)> soundOpened);
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    /// The table to install; its parts live as long as this.
    Platform supply();
    /// The window (nullptr without one).
    SdlBackend* getWindow() { return _window.get(); }

private:
    SdlTextRasterizer _text;
    SdlSystemServices _system;
    std::unique_ptr<SdlMixerAudioEngine> _audio;
    std::unique_ptr<SdlBackend> _window;
    Backend* _loop = nullptr;
};

} // namespace engine

/*
 * Opens the audio as soon as the parts are built, then lends them out as plain pointers, so a
 * supplied table must not outlive this object.
 */
#include "engine/platform/web/WebPlatform.h"

#include "engine/platform/web/WebDataFolder.h"

namespace engine {

WebPlatform::WebPlatform(const WebBackend::Options& options) : _backend(options) {
    _audio.open();
}

Platform WebPlatform::supply() {
    Platform platform;
    platform.backend = &_backend;
    platform.text = &_text;
    platform.audio = &_audio;
    platform.system = &_system;
    platform.files = &_files;
    platform.dataFolder = WebDataFolder::dataDir;
    return platform;
}

} // namespace engine

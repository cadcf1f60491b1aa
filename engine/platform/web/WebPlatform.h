#pragma once

#include "engine/app/Platform.h"
#include "engine/platform/web/OpenAlAudioEngine.h"
#include "engine/platform/web/WebBackend.h"
#include "engine/platform/web/WebFileSystem.h"
#include "engine/platform/web/WebSystemServices.h"
#include "engine/render/StbTextRasterizer.h"

namespace engine {

/// What the browser supplies (see engine::Platform): the page's loop, canvas and input
/// (WebBackend), sound through OpenAL (armed here, opened at the player's first tap or key), text
/// through the engine's stb_truetype rasterizer, the page's tabs, clipboard, share sheet and online
/// state, the calls of the page's file system, and /data, the data folder on IndexedDB
/// (WebDataFolder; the assets are preloaded at WebDataFolder::assetRoot).
class WebPlatform {
public:
    explicit WebPlatform(const WebBackend::Options& options);
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    /// The table to install; its parts live as long as this.
    Platform supply();
    WebBackend& getBackend() { return _backend; }

private:
    StbTextRasterizer _text;
    WebSystemServices _system;
    WebFileSystem _files;
    OpenAlAudioEngine _audio;
    WebBackend _backend;
};

} // namespace engine

#pragma once

namespace engine {

/// Where the game's files live in the browser. The asset root is the build's preloaded package at
/// /assets. The writable folder is /data, an IndexedDB-backed folder the page loads before the
/// game starts (pyrelith-pre.js); a file written there is in memory at once and saved to IndexedDB
/// shortly after (one save for a burst of writes), and at once when the page is hidden or left.
/// Writes keep the desktop's rules: each one atomic through FileUtils, and the game's verifying
/// loaders keep a damaged file aside as they do on the desktop.
class WebDataFolder {
public:
    static constexpr const char* assetRoot = "/assets";
    static constexpr const char* dataDir = "/data";
    /// Milliseconds a save waits for more writes.
    static constexpr int saveDelayMs = 250;

    /// Asks for a save within saveDelayMs (the page's debounced save); the page's file system
    /// (WebFileSystem) asks after every file written under /data.
    static void saveSoon();
};

} // namespace engine

#pragma once

#include <string>

namespace engine {

class AudioEngine;
class Backend;
class FileSystem;
class SystemServices;
class TextRasterizer;

/// Everything a platform supplies the engine, in one table: a backend fills it in (the headless
/// loop, the SDL window, the browser's page, a test's fakes) and the entry point installs it once,
/// before the app launches. A part left empty is the core's own: no text drawn, the silent
/// recording audio engine, no browser and a clipboard in the process, the operating system's
/// file calls, the data folder FileUtils picks. None is owned: what supplied them keeps them
/// alive while they are installed.
struct Platform {
    /// The loop, the view (window or offscreen target), the renderer the director draws with and
    /// the clock. The app launches on it (Application::launch).
    Backend* backend = nullptr;
    /// TrueType text into pixels (TextRasterizer::getInstance).
    TextRasterizer* text = nullptr;
    /// Effects and music (Audio::getInstance).
    AudioEngine* audio = nullptr;
    /// The system browser, the clipboard, the share sheet and the network state
    /// (SystemServices::getInstance).
    SystemServices* system = nullptr;
    /// The calls under FileUtils' reads and atomic writes (FileUtils::setFileSystem).
    FileSystem* files = nullptr;
    /// The app's writable folder (FileUtils::setWritablePath); "" leaves the one FileUtils has.
    std::string dataFolder;

    /// Puts every part in place at once, the core's own where a part is empty. The backend becomes
    /// the director's, drawing with its renderer (a backend that already is keeps the renderer the
    /// director has: a headless test may have turned drawing off).
    static void install(const Platform& platform);
    /// The parts in place now, whoever put them there (a test may swap one for a while through its
    /// own setter, Audio::setInstance...): a part the core supplies is its own object, the data
    /// folder is left "". A fake replaces one part by installing this with that part changed.
    static Platform current();

    /// Installs a platform for a scope: the parts in place before come back when it ends.
    class Scope;
};

class Platform::Scope {
public:
    explicit Scope(const Platform& platform);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Platform _previous;
};

} // namespace engine

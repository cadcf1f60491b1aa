#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class FileSystem;

/// Asset lookup and file access for the whole engine.
///
/// Asset names are looked up in the search paths (relative to the asset root, in order) and then
/// in the asset root itself. A name with a ".." component or a NUL byte never resolves, so a name
/// that comes from outside cannot reach beyond the asset folders. Every file the engine writes
/// goes through writeFileAtomically: a reader sees either the old file or the new one.
class FileUtils {
public:
    static FileUtils* getInstance();

    /// Makes `dir` absolute; asset names resolve below it.
    void setAssetRoot(const std::string& dir);
    const std::string& getAssetRoot() const { return assetRoot; }

    /// Folders relative to the asset root, searched in order before the root; empty = root only.
    /// Entries with ".." or NUL are dropped.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }

    /// Absolute path of the first regular file named `name` in the search paths or the root; an
    /// absolute name is returned as it is when the file exists; "" when nothing is found or the
    /// name is refused.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;

    /// What readFile found.
    enum class ReadStatus {
        Read,       ///< the whole file is in `out`
        Missing,    ///< nothing by that name
        Unreadable, ///< something is there but could not be read: a read error, no permission, not a regular file
        TooLarge,   ///< a regular file holding more than the caller's limit; nothing of it was kept
    };
    /// Ceiling of every read that names no limit of its own, so that no file (or /dev/zero named
    /// as one) is read without bound.
    static constexpr size_t defaultReadLimit = 64u << 20;

    /// Reads the regular file `name` (a full path, or an asset name resolved as by
    /// fullPathForFilename) whole when it holds at most `maxBytes`; the size is checked before
    /// anything is read. Reports nothing: the caller names the file in its own line.
    ReadStatus readFile(const std::string& name, size_t maxBytes, std::vector<uint8_t>& out) const;
    /// " cannot be read", " is larger than N bytes"...: the end of a caller's line about a failed read.
    static std::string describe(ReadStatus status, size_t maxBytes);

    /// Whole file as bytes / as text; empty when missing, unreadable or past `maxBytes` (reported
    /// once on stderr).
    std::vector<uint8_t> getDataFromFile(const std::string& name, size_t maxBytes = defaultReadLimit) const;
    std::string getStringFromFile(const std::string& name, size_t maxBytes = defaultReadLimit) const;

    /// Moves the file at `fullPath` aside beside itself as "<file><suffix>", or "<file><suffix>.2",
    /// ".3"... when that name is taken, so a copy kept aside earlier is never replaced. Returns
    /// the new path; "" when the file could not be moved.
    static std::string keepAside(const std::string& fullPath, const std::string& suffix = ".corrupt");
    /// The first of keepAside's names ("<file><suffix>", ".2", ".3"...) that nothing holds yet, for
    /// a copy written there rather than moved; "" when all are taken.
    static std::string freeAsideName(const std::string& fullPath, const std::string& suffix);
    /// How many names a file kept aside may take: "<file><suffix>" and ".2" to this.
    static constexpr int maxAsideNames = 1000;
    /// The n-th of those names (1 to maxAsideNames).
    static std::string asideName(const std::string& fullPath, const std::string& suffix, int n);

    /// Removes the temporary files that writeFileAtomically leaves in `dir` when its process is
    /// killed mid-write (".<name>.tmp.<pid>.<n>" of a process no longer running); returns how many.
    static int removeStaleTemporaryFiles(const std::string& dir);

    /// Takes an advisory lock on "<dir>/<app name>.lock" for the rest of the process, so two runs
    /// of the app never share one data folder. Busy when another process holds it.
    enum class LockStatus { Locked, Busy, Failed };
    static LockStatus lockFolder(const std::string& dir);

    /// The app's writable folder, always ending with '/'. Defaults to $XDG_DATA_HOME/<app name>/
    /// (or ~/.local/share/<app name>/, else ./<app name>-data/), created on first use.
    std::string getWritablePath() const;
    /// The name of the app's data folder and lock file ("app" until the app names itself, which
    /// it does at start, before anything asks for the writable folder). A name holding a '/' or
    /// a NUL, "." or ".." is refused and reported.
    void setAppName(const std::string& name);
    const std::string& getAppName() const { return appName; }
    /// Makes `dir` absolute and creates it (and its parents) when missing.
    void setWritablePath(const std::string& dir);

    /// Writes `size` bytes to `fullPath` through a temporary file in the same folder, flushed to
    /// disk and renamed over the target; on any failure the previous file is left untouched and
    /// false is returned. Only a regular file is ever replaced: a device, a FIFO, a folder or a
    /// symbolic link at the path (looked at again right before the rename) is refused and reported.
    bool writeFileAtomically(const std::string& fullPath, const void* data, size_t size);
    bool writeStringToFile(const std::string& fullPath, const std::string& content);

    /// True when writeFileAtomically may put a file at `fullPath`: nothing is there, or a regular
    /// file (not a symbolic link, whatever it points to). Output paths given from outside are
    /// checked with it before the work that fills them starts.
    static bool isReplaceable(const std::string& fullPath);

    /// True when `name` contains a NUL byte or a ".." path component.
    static bool isUnsafeName(const std::string& name);

    /// The calls reads and atomic writes go through (not owned; nullptr: the operating system's),
    /// told of each file written (FileSystem::wrote). The platform supplies them (engine::Platform);
    /// a test puts faults under them.
    void setFileSystem(FileSystem* system);
    FileSystem& getFileSystem() const;

private:
    FileUtils();
    void reportOnce(const std::string& what, const std::string& name) const;
    bool readWhole(const std::string& name, size_t maxBytes, std::vector<uint8_t>& out) const;

    std::string appName = "app";
    std::string assetRoot;
    std::vector<std::string> searchPaths;
    mutable std::string writablePath;
    FileSystem* fileSystem = nullptr;
};

} // namespace engine

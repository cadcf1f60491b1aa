/*
 * Finds, reads and atomically replaces files, and keeps the asset root, search paths, app name and
 * writable folder that paths are built from. Relative names are resolved by fullPathForFilename
 * and read by readFile, which returns a status; readWhole turns a failed status into a one-time
 * report, and the data and string getters build on it. Writes go through a temporary file beside
 * the target. Reading opens, byte writes, file syncs and renames pass through the replaceable
 * FileSystem, while stat calls, temporary-file creation and locking go straight to the operating
 * system.
 */
#include "engine/platform/FileUtils.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <csignal>
#include <algorithm>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {

namespace {

// Resolves against the working directory at the time of the call and normalises the text alone, so
// symbolic links stay unresolved. Trailing slashes go, because callers append "/" themselves: with
// /home as working directory, "data/../x/" becomes "/home/x". The root stays "/".
std::string makeAbsolute(const std::string& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec);
    if (ec) {
        p = fs::path(dir);
    }
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

// Environment values that are not absolute are passed over, so the result does not depend on the
// working directory unless both are unusable. With HOME=/home/u and the app name "game" it is
// /home/u/.local/share/game.
std::string defaultWritablePath(const std::string& appName) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        return std::string(xdg) + "/" + appName;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.local/share/" + appName;
    }
    return makeAbsolute(appName + "-data");
}

// The rename is only durable once the folder entry itself reaches the disk.
bool syncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The instance is never deleted, so code that runs while the process exits can still call it.
FileUtils* FileUtils::getInstance() {
    static FileUtils* instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils() : assetRoot(makeAbsolute(".")) {}

void FileUtils::setAssetRoot(const std::string& dir) {
    // Stored as an absolute path, so a later change of working directory does not move the assets.
    assetRoot = makeAbsolute(dir.empty() ? "." : dir);
}

// Each path goes through addSearchPath and meets the same refusals and duplicate check. The order
// given is the order of the search.
void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths.clear();
    for (const auto& p : paths) {
        addSearchPath(p);
    }
}

void FileUtils::addSearchPath(const std::string& path) {
    if (isUnsafeName(path)) {
        reportOnce("refusing search path", path);
        return;
    }
    // Without its trailing slashes "hd/" equals "hd", so the duplicate check below catches both
    // spellings.
    std::string p = path;
    while (!p.empty() && p.back() == '/') {
        p.pop_back();
    }
    if (p.empty() || p == ".") {
        return; // the root is always searched last anyway
    }
    for (const auto& existing : searchPaths) {
        if (existing == p) {
            return;
        }
    }
    searchPaths.push_back(p);
}

// Looks at whole components between slashes: "a/../b" is refused, while "a..b" passes. A NUL is
// refused because the C calls would end the path there and open another name than the one checked.
bool FileUtils::isUnsafeName(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty() || isUnsafeName(name)) {
        return "";
    }
    // An absolute name bypasses the search paths and comes back as given.
    if (name.front() == '/') {
        return isRegularFile(name) ? name : "";
    }
    for (const auto& sp : searchPaths) {
        // addSearchPath stores no empty path, which front() relies on. A relative search path
        // hangs under the asset root: "hd" and "a.png" give <root>/hd/a.png. The first regular
        // file found wins.
        std::string candidate = sp.front() == '/' ? sp + "/" + name : assetRoot + "/" + sp + "/" + name;
        if (isRegularFile(candidate)) {
            return fs::path(candidate).lexically_normal().string();
        }
    }
    std::string candidate = assetRoot + "/" + name;
    if (isRegularFile(candidate)) {
        return fs::path(candidate).lexically_normal().string();
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

void FileUtils::reportOnce(const std::string& what, const std::string& name) const {
    ErrorLog::reportOnce(what + ": \"" + name + "\"");
}

// Reports nothing itself, so a caller can treat a missing file as normal. `out` is emptied first
// and filled only on success; a partial read never reaches it.
FileUtils::ReadStatus FileUtils::readFile(const std::string& name, size_t maxBytes,
                                          std::vector<uint8_t>& out) const {
    out.clear();
    if (name.empty() || isUnsafeName(name)) {
        return ReadStatus::Missing;
    }
    std::string path;
    if (name.front() == '/') {
        // An absolute path is checked with stat here because fullPathForFilename answers "" for
        // every failure, which would make a file behind a forbidden folder look Missing rather
        // than Unreadable.
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
        }
        path = name;
    } else {
        path = fullPathForFilename(name);
        if (path.empty()) {
            return ReadStatus::Missing;
        }
    }
    const int fd = getFileSystem().openForReading(path);
    if (fd < 0) {
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
    }
    struct stat st {};
    // Checked on the open descriptor, so the answer concerns the very file that will be read even
    // if the path changes meanwhile. Folders, FIFOs and devices stop here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::Unreadable;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    // The file may grow between the size check and the read: never take more than the limit.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t have = 0;
    ReadStatus status = ReadStatus::Read;
    for (;;) {
        // A full buffer does not prove the end of the file; only a read of 0 bytes does. For 10
        // bytes and a limit of 100, the first read fills the buffer, it grows to 101, and the next
        // read returns 0. This also reads files that report size 0 but have content.
        if (have == bytes.size()) {
            if (bytes.size() > maxBytes) {
                status = ReadStatus::TooLarge;
                break;
            }
            // The one byte beyond the limit is what reveals a file that is too large: once it is
            // filled, the check above ends the loop.
            bytes.resize(std::min<size_t>(maxBytes + 1, std::max<size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = ReadStatus::Unreadable;
            break;
        }
        if (n == 0) {
            break;
        }
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (status == ReadStatus::Read && have > maxBytes) {
        status = ReadStatus::TooLarge;
    }
    if (status != ReadStatus::Read) {
        return status;
    }
    bytes.resize(have);
    out = std::move(bytes);
    return ReadStatus::Read;
}

// The texts begin with a space so that they can follow a file name. The return after the switch
// serves values outside the enum.
std::string FileUtils::describe(ReadStatus status, size_t maxBytes) {
    switch (status) {
    case ReadStatus::Read:
        return " was read";
    case ReadStatus::Missing:
        return " does not exist";
    case ReadStatus::Unreadable:
        return " cannot be read";
    case ReadStatus::TooLarge:
        return " is larger than " + std::to_string(maxBytes) + " bytes";
    }
    return "";
}

bool FileUtils::readWhole(const std::string& name, size_t maxBytes, std::vector<uint8_t>& out) const {
    out.clear();
    // readFile would call such a name Missing; testing it here first gives the report its real
    // reason.
    if (isUnsafeName(name)) {
        reportOnce("refusing file name", name);
        return false;
    }
    switch (readFile(name, maxBytes, out)) {
    case ReadStatus::Read:
        return true;
    case ReadStatus::Missing:
        reportOnce("file not found", name);
        return false;
    case ReadStatus::Unreadable:
        reportOnce("cannot read file", name);
        return false;
    case ReadStatus::TooLarge:
        reportOnce("file larger than " + std::to_string(maxBytes) + " bytes", name);
        return false;
    }
    return false;
}

// A failure yields an empty vector, the same as an empty file; callers that must tell them apart
// need readWhole or readFile.
std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& name, size_t maxBytes) const {
    std::vector<uint8_t> bytes;
    readWhole(name, maxBytes, bytes);
    return bytes;
}

std::string FileUtils::getStringFromFile(const std::string& name, size_t maxBytes) const {
    std::vector<uint8_t> bytes;
    readWhole(name, maxBytes, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The first name carries no number: "save" with ".bad" gives "save.bad", then "save.bad.2",
// "save.bad.3" and so on.
std::string FileUtils::asideName(const std::string& fullPath, const std::string& suffix, int n) {
    return fullPath + suffix + (n == 1 ? "" : "." + std::to_string(n));
}

// Only looks and reserves nothing, so another process may take the name afterwards; keepAside
// makes the check and the move together. Returns "" when all maxAsideNames names are held.
std::string FileUtils::freeAsideName(const std::string& fullPath, const std::string& suffix) {
    for (int n = 1; n <= maxAsideNames; ++n) {
        const std::string aside = asideName(fullPath, suffix, n);
        // Anything at the name, even what cannot be looked at, holds it.
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as holding the name.
        if (fs::symlink_status(aside, ec).type() == fs::file_type::not_found) {
            return aside;
        }
    }
    return "";
}

// Returns the name the file now has. An empty result means that the move failed or that every
// numbered name was taken; a taken name leads to the next number, while any other failure ends the
// search at once.
std::string FileUtils::keepAside(const std::string& fullPath, const std::string& suffix) {
    for (int n = 1; n <= maxAsideNames; ++n) {
        const std::string aside = asideName(fullPath, suffix, n);
        switch (getInstance()->getFileSystem().moveUnlessTaken(fullPath, aside)) {
        case FileSystem::Move::Moved:
            return aside;
        case FileSystem::Move::Taken:
            continue;
        case FileSystem::Move::Failed:
            return "";
        }
    }
    return "";
}

// Deletes a file only when its name has the exact pattern and the process named in it is gone. A
// folder that cannot be opened gives an empty loop and 0.
int FileUtils::removeStaleTemporaryFiles(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // ".<name>.tmp.<pid>.<n>", exactly as writeFileAtomically names them.
        const size_t tag = name.rfind(".tmp.");
        // rfind picks the last tag, so a saved file whose own name contains ".tmp." is still split
        // at the right place.
        if (name.size() < 2 || name[0] != '.' || tag == std::string::npos || tag == 0) {
            continue;
        }
        const std::string rest = name.substr(tag + 5);
        const size_t dot = rest.find('.');
        auto digits = [](const std::string& t) {
            // At most nine digits keeps the number within the range of a 32-bit pid_t and stops
            // stol from throwing.
            return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dot == std::string::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dot)));
        std::error_code typeEc;
        // Files of this process are skipped because a save may be under way. Signal 0 sends
        // nothing and only tests for the process; ESRCH alone proves it gone, since EPERM means
        // that it exists under another user. Links are excluded separately because is_regular_file
        // follows them.
        if (pid == ::getpid() || !entry.is_regular_file(typeEc) || entry.is_symlink(typeEc) ||
            (::kill(pid, 0) == 0 || errno != ESRCH)) {
            continue;
        }
        if (::unlink(entry.path().c_str()) == 0) {
            ++removed;
            ErrorLog::reportOnce("removed a temporary file left by an interrupted save: \"" +
                                 entry.path().string() + "\"");
        }
    }
    return removed;
}

// The flock, not the existence of the file, marks the folder as in use, so a crash leaves no lock
// behind although the file stays. The lock belongs to the open descriptor: a second call in the
// same process gets Busy too.
FileUtils::LockStatus FileUtils::lockFolder(const std::string& dir) {
    const std::string path = (fs::path(dir) / (getInstance()->appName + ".lock")).string();
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return LockStatus::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? LockStatus::Busy : LockStatus::Failed;
    }
    return LockStatus::Locked;
}

// The folder is chosen and created on the first call, then cached, so setAppName has to come
// before it to have an effect here. A folder that cannot be created is reported, yet its path is
// still returned and later writes to it fail.
std::string FileUtils::getWritablePath() const {
    if (writablePath.empty()) {
        std::string dir = defaultWritablePath(appName);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            reportOnce("cannot create writable folder", dir);
        }
        writablePath = dir + "/";
    }
    return writablePath;
}

void FileUtils::setAppName(const std::string& name) {
    // The name becomes a path component: one plain folder name, or it is refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        reportOnce("refusing app name", name);
        return;
    }
    // Names both the default writable folder and the lock file in lockFolder.
    appName = name;
}

void FileUtils::setWritablePath(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) {
        reportOnce("refusing writable folder", dir);
        return;
    }
    std::string abs = makeAbsolute(dir);
    std::error_code ec;
    fs::create_directories(abs, ec);
    if (ec) {
        reportOnce("cannot create writable folder", abs);
    }
    // The stored path ends in exactly one slash, so callers can append a file name directly.
    writablePath = abs == "/" ? abs : abs + "/";
}

// lstat judges a link itself, not its target. A path with nothing there may be written; any other
// error counts as not replaceable.
bool FileUtils::isReplaceable(const std::string& fullPath) {
    struct stat st {};
    if (::lstat(fullPath.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode);
    }
    return errno == ENOENT;
}

// Writes a temporary file, syncs it, closes it and renames it over the target, so readers see
// either the old content or the new, never a mixture. Null data is accepted with size 0 and gives
// an empty file.
bool FileUtils::writeFileAtomically(const std::string& fullPath, const void* data, size_t size) {
    if (fullPath.empty() || fullPath.find('\0') != std::string::npos || fullPath.back() == '/' ||
        (size > 0 && data == nullptr)) {
        reportOnce("refusing to write", fullPath);
        return false;
    }
    FileSystem& system = getFileSystem();
    // The rename would put a plain file in place of a device, a FIFO or a link.
    const char* notAFile = "not replacing what is not a regular file";
    if (!isReplaceable(fullPath)) {
        reportOnce(notAFile, fullPath);
        return false;
    }
    fs::path target(fullPath);
    std::string dir = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    std::string base = target.filename().string();

    // A unique name in the same folder keeps the final rename on one filesystem, hence atomic.
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // For "save.json" in process 1234 this gives ".save.json.tmp.1234.0".
        // removeStaleTemporaryFiles parses this pattern, so the two must change together.
        tmp = dir + "/." + base + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already in use is worth another try with the next counter value; other
        // errors would come back.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        reportOnce("cannot create temporary file for", fullPath);
        return false;
    }
    bool ok = system.writeAll(fd, static_cast<const uint8_t*>(data), size);
    // The bytes must reach the disk before the rename, or a power loss could leave the new name on
    // incomplete content.
    ok = ok && system.sync(fd);
    // close stands first so that it runs even after a failed write; its own error counts too, as
    // some file systems report write errors only then.
    ok = (::close(fd) == 0) && ok;
    // Looked at again last: something may have taken the path while the bytes were written.
    if (ok && !isReplaceable(fullPath)) {
        ::unlink(tmp.c_str());
        reportOnce(notAFile, fullPath);
        return false;
    }
    if (ok) {
        ok = system.rename(tmp, fullPath);
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        reportOnce("cannot write file", fullPath);
        return false;
    }
    // The data is in place; a folder that refuses fsync (some filesystems) does not undo that.
    syncFolder(dir);
    system.wrote(fullPath);
    return true;
}

void FileUtils::setFileSystem(FileSystem* system) {
    fileSystem = system;
}

// Null, as set through setFileSystem, means the operating system's own calls. A replacement has to
// stay alive while it is set.
FileSystem& FileUtils::getFileSystem() const {
    return fileSystem ? *fileSystem : FileSystem::system();
}

bool FileUtils::writeStringToFile(const std::string& fullPath, const std::string& content) {
    return writeFileAtomically(fullPath, content.data(), content.size());
}

} // namespace engine

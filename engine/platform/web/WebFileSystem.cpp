/*
 * Adds to the base file system a mode repair when opening a data file is refused, a save request
 * after a data file is written, and a move that leaves an existing target alone.
 */
#include "engine/platform/web/WebFileSystem.h"

#include "engine/platform/web/WebDataFolder.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace engine {

namespace {
bool inDataFolder(const std::string& path) {
    // The slash keeps a sibling such as /database from matching.
    const std::string data = std::string(WebDataFolder::dataDir) + "/";
    return path.compare(0, data.size(), data) == 0;
}
} // namespace

int WebFileSystem::openForReading(const std::string& path) {
    int fd = FileSystem::openForReading(path);
    if (fd < 0 && errno == EACCES && inDataFolder(path)) {
        struct stat locked {};
        if (::stat(path.c_str(), &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::chmod(path.c_str(), (locked.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0) {
            fd = FileSystem::openForReading(path);
        }
        if (fd < 0) {
            // The repair's own calls may have changed errno; the caller gets the first refusal's.
            errno = EACCES;
        }
    }
    return fd;
}

FileSystem::Move WebFileSystem::moveUnlessTaken(const std::string& from, const std::string& to) {
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) {
        return Move::Taken;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? Move::Moved : Move::Failed;
}

void WebFileSystem::wrote(const std::string& fullPath) {
    if (inDataFolder(fullPath)) {
        WebDataFolder::saveSoon();
    }
}

} // namespace engine

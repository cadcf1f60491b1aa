/*
 * Thin wrappers over POSIX calls that return a plain result and leave the reason for a failure in
 * errno; the shared instance from system() holds no state.
 */
#include "engine/platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

int FileSystem::openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

bool FileSystem::writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than asked: if 4096 of 10000 go through, the loop goes on
        // with the remaining 5904.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileSystem::sync(int fd) {
    return ::fsync(fd) == 0;
}

bool FileSystem::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

FileSystem::Move FileSystem::moveUnlessTaken(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Move::Moved;
    }
    if (errno == EEXIST) {
        return Move::Taken;
    }
    // EINVAL and ENOSYS mean the flag or the call is not supported here, so these two fall through
    // to the hard link.
    if (errno != EINVAL && errno != ENOSYS) {
        return Move::Failed;
    }
#endif
    // link refuses an existing name with EEXIST, so nothing at the target is overwritten.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Move::Moved;
    }
    return errno == EEXIST ? Move::Taken : Move::Failed;
}

FileSystem& FileSystem::system() {
    static FileSystem instance;
    return instance;
}

} // namespace engine

#include "engine/platform/web/WebFileSystem.h"

#include <cstdio>
#include <sys/stat.h>

namespace engine {

FileSystem::Move WebFileSystem::moveUnlessTaken(const std::string& from, const std::string& to) {
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) {
        return Move::Taken;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? Move::Moved : Move::Failed;
}

} // namespace engine

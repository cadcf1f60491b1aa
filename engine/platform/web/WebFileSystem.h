#pragma once

#include "engine/platform/FileSystem.h"

namespace engine {

/// The browser's file system (MEMFS, IDBFS) has neither renameat2 nor hard links, and only the
/// page's one thread uses it: a look before the rename cannot be overtaken, so a move that must
/// not replace looks first. The entry point installs it (FileUtils::setFileSystem).
class WebFileSystem : public FileSystem {
public:
    Move moveUnlessTaken(const std::string& from, const std::string& to) override;
};

} // namespace engine

#pragma once

#include "engine/platform/FileSystem.h"

namespace engine {

/// The browser's file system (MEMFS, IDBFS) has neither renameat2 nor hard links, and only the
/// page's one thread uses it: a look before the rename cannot be overtaken, so a move that must
/// not replace looks first. The page owns its data folder and IndexedDB keeps each file's mode: a
/// file there that lost its owner's read and write bits gets them back rather than reading as lost
/// at every visit. A file written under /data (WebDataFolder) is saved to IndexedDB soon after. The
/// browser's platform supplies it (WebPlatform).
class WebFileSystem : public FileSystem {
public:
    int openForReading(const std::string& path) override;
    Move moveUnlessTaken(const std::string& from, const std::string& to) override;
    void wrote(const std::string& fullPath) override;
};

} // namespace engine

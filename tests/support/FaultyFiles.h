#pragma once

#include "engine/platform/FileSystem.h"

#include <functional>
#include <string>

namespace testsupport {

/// Where an atomic write is made to fail.
enum class WriteStep { None, Write, Sync, Rename };

/// The platform's file calls with faults on demand, for the whole test program (installed on first
/// use as the platform's file calls, over those the platform had): a write that fails at one step, a
/// file that cannot be read.
class FaultyFiles : public engine::FileSystem {
public:
    /// Over `inner`, which does every call that is not made to fail.
    explicit FaultyFiles(engine::FileSystem& inner) : _inner(inner) {}

    /// After `writesToSkip` more atomic writes, the next one fails at `step` (a failed write leaves
    /// half the bytes in the temporary file); later writes work again. None clears it.
    void failWrite(WriteStep step, int writesToSkip = 0);
    /// Every read of the file at `fullPath` fails as a read error does (as root, a file without
    /// read permission is still readable); "" clears it.
    void failRead(const std::string& fullPath);
    /// Runs in each atomic write once its bytes are on disk, before it looks at the path again
    /// and renames, so a test can change what is at the path in between; empty clears it.
    void beforeRename(std::function<void()> hook);

    int openForReading(const std::string& path) override;
    bool writeAll(int fd, const uint8_t* bytes, size_t size) override;
    bool sync(int fd) override;
    bool rename(const std::string& from, const std::string& to) override;
    Move moveUnlessTaken(const std::string& from, const std::string& to) override;
    void wrote(const std::string& fullPath) override { _inner.wrote(fullPath); }

private:
    engine::FileSystem& _inner;
    WriteStep _step = WriteStep::None;
    int _skip = 0;
    WriteStep _armed = WriteStep::None;
    std::string _unreadable;
    std::function<void()> _beforeRename;
};

/// The program's FaultyFiles, installed as the platform's file calls.
FaultyFiles& faultyFiles();

} // namespace testsupport

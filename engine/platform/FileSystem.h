#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

/// The operating system's calls under FileUtils' reads and atomic writes: opening a file to read,
/// writing, flushing to the disk, renaming. FileUtils owns the logic (size caps, temporary files,
/// what a failure leaves behind); this is only the calls, so a caller can put others in their place
/// (the platform's `files`, engine::Platform), e.g. to see what a failing disk does to a save.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// Opens `path` for reading (non-blocking, so a FIFO cannot hang it; close-on-exec): the
    /// descriptor, or -1 with errno set.
    virtual int openForReading(const std::string& path);
    /// Writes all `size` bytes to `fd`, again after interruptions; false (errno set) on an error.
    virtual bool writeAll(int fd, const uint8_t* bytes, size_t size);
    /// Flushes what was written to `fd` to the disk.
    virtual bool sync(int fd);
    /// Puts `from` in the place of `to` in one step.
    virtual bool rename(const std::string& from, const std::string& to);

    enum class Move { Moved, Taken, Failed };
    /// Moves `from` to `to` unless something is at `to` already (Taken), in one step, so that two
    /// writers cannot both take the name. Here renameat2's RENAME_NOREPLACE, or a hard link where
    /// the file system lacks it; a platform without either supplies its own.
    virtual Move moveUnlessTaken(const std::string& from, const std::string& to);
    /// Told with the full path after each file an atomic write put in place: a platform whose
    /// writable folder lives in memory (a browser) saves it to its real store then. Here nothing.
    virtual void wrote(const std::string& fullPath) {}

    /// The operating system's own calls; FileUtils uses them unless told otherwise.
    static FileSystem& system();
};

} // namespace engine

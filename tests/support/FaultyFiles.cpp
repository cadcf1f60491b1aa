/*
 * Passes file calls on to the wrapped file system and makes chosen ones fail with EIO. A requested
 * fault waits in _step and _skip until writeAll moves it to _armed for the current atomic write;
 * the matching call among writeAll, sync and rename then uses it up. This relies on each atomic
 * write calling writeAll once, before its sync and rename.
 */
#include "tests/support/FaultyFiles.h"

#include "engine/app/Platform.h"
#include "engine/platform/FileUtils.h"

#include <cerrno>

namespace testsupport {

void FaultyFiles::failWrite(WriteStep step, int writesToSkip) {
    _step = step;
    _skip = writesToSkip;
    _armed = WriteStep::None;
}

void FaultyFiles::failRead(const std::string& fullPath) {
    _unreadable = fullPath;
}

void FaultyFiles::beforeRename(std::function<void()> hook) {
    _beforeRename = std::move(hook);
}

int FaultyFiles::openForReading(const std::string& path) {
    if (!_unreadable.empty() && path == _unreadable) {
        errno = EIO;
        return -1;
    }
    return _inner.openForReading(path);
}

bool FaultyFiles::writeAll(int fd, const uint8_t* bytes, size_t size) {
    // Every atomic write writes its temporary file once: the count of writes.
    _armed = WriteStep::None;
    // The count drops only while a fault is pending. With writesToSkip 1, the first write sees 1
    // and passes, the second sees 0 and is armed.
    if (_step != WriteStep::None && _skip-- <= 0) {
        _armed = _step;
        _step = WriteStep::None;
    }
    if (_armed == WriteStep::Write) {
        _armed = WriteStep::None;
        _inner.writeAll(fd, bytes, size / 2);
        // Set after the inner write, which may change errno itself.
        errno = EIO;
        return false;
    }
    return _inner.writeAll(fd, bytes, size);
}

bool FaultyFiles::sync(int fd) {
    if (_armed == WriteStep::Sync) {
        _armed = WriteStep::None;
        errno = EIO;
        return false;
    }
    const bool synced = _inner.sync(fd);
    if (synced && _beforeRename) {
        _beforeRename();
    }
    return synced;
}

bool FaultyFiles::rename(const std::string& from, const std::string& to) {
    if (_armed == WriteStep::Rename) {
        _armed = WriteStep::None;
        errno = EIO;
        return false;
    }
    return _inner.rename(from, to);
}

engine::FileSystem::Move FaultyFiles::moveUnlessTaken(const std::string& from, const std::string& to) {
    return _inner.moveUnlessTaken(from, to);
}

FaultyFiles& faultyFiles() {
    static FaultyFiles* files = [] {
        // The current file system is fetched before the install; fetched afterwards, it would be
        // this object, forwarding to itself without end. The object is never deleted, so the
        // platform's pointer stays valid.
        auto* made = new FaultyFiles(engine::FileUtils::getInstance()->getFileSystem());
        engine::Platform platform = engine::Platform::current();
        platform.files = made;
        engine::Platform::install(platform);
        return made;
    }();
    return *files;
}

} // namespace testsupport

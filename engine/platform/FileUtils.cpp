#include "engine/platform/FileUtils.h"

#include "engine/base/ErrorLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {

namespace {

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

std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        return std::string(xdg) + "/pyrelith";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.local/share/pyrelith";
    }
    return makeAbsolute("pyrelith-data");
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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

FileUtils* FileUtils::getInstance() {
    static FileUtils* instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils() : assetRoot(makeAbsolute(".")) {}

void FileUtils::setAssetRoot(const std::string& dir) {
    assetRoot = makeAbsolute(dir.empty() ? "." : dir);
}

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
    if (name.front() == '/') {
        return isRegularFile(name) ? name : "";
    }
    for (const auto& sp : searchPaths) {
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

bool FileUtils::readWhole(const std::string& name, std::string& out) const {
    out.clear();
    if (isUnsafeName(name)) {
        reportOnce("refusing file name", name);
        return false;
    }
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        reportOnce("file not found", name);
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reportOnce("cannot open file", path);
        return false;
    }
    char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.append(chunk, n);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        out.clear();
        reportOnce("cannot read file", path);
        return false;
    }
    return true;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& name) const {
    std::string text;
    if (!readWhole(name, text)) {
        return {};
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    std::string text;
    readWhole(name, text);
    return text;
}

std::string FileUtils::getWritablePath() const {
    if (writablePath.empty()) {
        std::string dir = defaultWritablePath();
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            reportOnce("cannot create writable folder", dir);
        }
        writablePath = dir + "/";
    }
    return writablePath;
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
    writablePath = abs == "/" ? abs : abs + "/";
}

bool FileUtils::writeFileAtomically(const std::string& fullPath, const void* data, size_t size) {
    if (fullPath.empty() || fullPath.find('\0') != std::string::npos || fullPath.back() == '/' ||
        (size > 0 && data == nullptr)) {
        reportOnce("refusing to write", fullPath);
        return false;
    }
    WriteStep fault = WriteStep::None;
    if (faultStep != WriteStep::None && faultSkip-- <= 0) {
        fault = faultStep;
        faultStep = WriteStep::None;
    }
    fs::path target(fullPath);
    std::string dir = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    std::string base = target.filename().string();

    // A unique name in the same folder keeps the final rename on one filesystem, hence atomic.
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = dir + "/." + base + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        reportOnce("cannot create temporary file for", fullPath);
        return false;
    }
    bool ok = fault == WriteStep::Write ? (writeAll(fd, static_cast<const uint8_t*>(data), size / 2), false)
                                        : writeAll(fd, static_cast<const uint8_t*>(data), size);
    ok = ok && fault != WriteStep::Sync && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = fault != WriteStep::Rename && std::rename(tmp.c_str(), fullPath.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        reportOnce("cannot write file", fullPath);
        return false;
    }
    // The data is in place; a folder that refuses fsync (some filesystems) does not undo that.
    syncFolder(dir);
    if (writeListener) {
        writeListener(fullPath);
    }
    return true;
}

void FileUtils::setWriteListener(std::function<void(const std::string&)> listener) {
    writeListener = std::move(listener);
}

void FileUtils::failWriteForTests(WriteStep step, int writesToSkip) {
    faultStep = step;
    faultSkip = writesToSkip;
}

bool FileUtils::writeStringToFile(const std::string& fullPath, const std::string& content) {
    return writeFileAtomically(fullPath, content.data(), content.size());
}

} // namespace engine

#pragma once

// Shared by the fuzz targets: a private scratch folder per fuzzing process and a way to fail loudly
// when a property the loaders promise does not hold (libFuzzer keeps the input that did it).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fuzzsupport {

/// A folder of this process's own, on tmpfs when there is one (loaders that save call fsync on
/// every input, which a real disk makes slow). The code under test sees it by a name that is the
/// same in every run, "/proc/self/fd/<n>": it compares and reports the paths it is given, and a
/// name with the process id in it would steer one seed's mutations differently from run to run.
inline const std::string& scratchFolder() {
    // Never destroyed, so the exit handler that removes the folder can still read its name.
    static const std::string* real = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        // getpid() answers one number in a fuzzing process (FuzzSupport.cpp): the kernel's own here
        auto* dir = new std::string(base + "/pyrelith-fuzz-" + std::to_string(::syscall(SYS_getpid)));
        std::filesystem::create_directories(*dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*real, ec);
        });
        return dir;
    }();
    static const std::string* folder = [] {
        // A descriptor number of its own, well above those the fuzzer and the loaders open.
        const int opened = ::open(real->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = opened < 0 ? -1 : ::fcntl(opened, F_DUPFD_CLOEXEC, 500);
        if (opened >= 0) {
            ::close(opened);
        }
        if (fd < 0) {
            std::fprintf(stderr, "cannot open the scratch folder %s\n", real->c_str());
            std::abort();
        }
        return new std::string("/proc/self/fd/" + std::to_string(fd));
    }();
    return *folder;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

[[noreturn]] inline void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

} // namespace fuzzsupport

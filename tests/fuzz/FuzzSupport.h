#pragma once

// Shared by the fuzz targets: a private scratch folder per fuzzing process and a way to fail loudly
// when a property the loaders promise does not hold (libFuzzer keeps the input that did it).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

/// A folder of this process's own, on tmpfs when there is one: loaders that save call fsync on
/// every input, which a real disk makes slow.
inline const std::string& scratchFolder() {
    // Never destroyed, so the exit handler that removes it can still read the name.
    static const std::string* folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* dir = new std::string(base + "/pyrelith-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(*dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return dir;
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

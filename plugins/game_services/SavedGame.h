#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugins {

/// A saved game as the service hands it back: its name and the stored bytes, unchanged.
struct SavedGame {
    std::string name;
    std::vector<uint8_t> bytes;

    const uint8_t* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
};

} // namespace plugins

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelnarok::fbs {
struct Timeline;
struct Timelines;
} // namespace zelnarok::fbs

/// Owner of the level file ".iap_config": one verified `Timelines` buffer read in place.
class TimelineLoader {
public:
    static TimelineLoader* getInstance();

    static constexpr const char* fileName = ".iap_config";
    /// Five levels take a few tens of KB; a larger file is refused unread (reported once).
    static constexpr size_t maxFileSize = 4u << 20;

    /// Reads the level file from the assets and verifies it; true when it is a valid
    /// `Timelines` buffer. The bytes are kept either way, but nothing is read from a buffer
    /// that failed.
    bool load();
    /// Checks a buffer with the limits load() uses (depth 64, at most 1,000,000 tables).
    static bool verify(const uint8_t* bytes, size_t size);

    /// Number of levels; 0 when nothing valid is loaded.
    int getNbLevels() const;
    /// The timeline of Config's currentLevel; nullptr when nothing valid is loaded or the index
    /// is not a level of the file.
    const zelnarok::fbs::Timeline* getTimeline() const;
    const zelnarok::fbs::Timeline* getTimeline(int level) const;
    const zelnarok::fbs::Timelines* getTimelines() const;

    /// Takes `bytes` as the level file (what load() reads from the asset), verified; true when valid.
    /// Invalid bytes leave no levels.
    bool loadFromBytes(std::vector<uint8_t> bytes);
    /// Empty again, as before the first load().
    void unload();

private:
    TimelineLoader() = default;

    std::vector<uint8_t> buffer;
    bool valid = false;
};

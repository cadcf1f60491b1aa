#pragma once

#include "engine/app/InputLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A recorded run: what the simulation depends on (seed, level, ship, the "swipe" setting, the star
/// balance at start, the level file it ran on) and every input with its fixed step. Playing the
/// same input from the same start gives the same run.
///
/// File layout, little-endian: magic "PYRRPLY" + 0x1A; u32 format version; u32 seed; i32 level;
/// i32 ship (`WeaponType`); i32 swipe setting; i32 star balance; u64 asset fingerprint; u64 steps
/// the run lasted; version 2 only: u8 length and that many bytes of the build's identity (printable
/// ASCII); u32 record count; per record u64 step, u8 kind (`engine::InputRecord::Kind`), i32 code,
/// f32 x, f32 y; then a CRC-32 of every byte before it. Version 1 files (no build) still decode and
/// play; they are written no more. A kind is never renumbered; a new one (the platform pause, 8)
/// needs no new version, since only the build that recorded a run replays it, and an older reader
/// refuses a kind it does not know.
class Replay {
public:
    /// The version this build writes; `decode` reads it and every older one.
    static constexpr uint32_t formatVersion = 2;
    static constexpr uint32_t oldestVersion = 1;
    static constexpr std::size_t maxBuildLength = 64;
    /// No game runs longer than a day of fixed steps; a header claiming more is refused.
    static constexpr uint64_t maxSteps = 24ull * 60 * 60 * 60;
    /// A day of input at every step would not fit either, but an hour of it does, many times over.
    static constexpr std::size_t maxFileSize = 32u << 20;
    static constexpr char magic[8] = {'P', 'Y', 'R', 'R', 'P', 'L', 'Y', '\x1a'};

    uint32_t seed = 0;
    int32_t level = 0;
    int32_t ship = 0;
    int32_t swipe = 0;
    int32_t starBalance = 0;
    /// `fingerprint` of the level file the run played.
    uint64_t assetFingerprint = 0;
    uint64_t steps = 0;
    /// The version the file was written in (`formatVersion` for a replay made here).
    uint32_t version = formatVersion;
    /// The build that recorded the run (`buildIdentity()` for a replay made here; empty in
    /// version 1). A run replays the same only on the code that recorded it.
    std::string build = buildIdentity();
    engine::InputLog input;

    bool operator==(const Replay&) const = default;

    std::vector<uint8_t> encode() const;
    /// False with a one-line reason for a wrong magic, another format version, a truncated or
    /// over-long buffer, a bad checksum, or values no recording makes; `out` is untouched then.
    static bool decode(const std::vector<uint8_t>& bytes, Replay& out, std::string& error);

    /// Writes atomically: a failure leaves any older file at `path` as it was.
    bool write(const std::string& path, std::string& error) const;
    /// Reads at most maxFileSize bytes of a regular file; `fileProblem` (when given) tells a path
    /// that is missing, not a regular file, unreadable or too large from damaged contents.
    static bool read(const std::string& path, Replay& out, std::string& error, bool* fileProblem = nullptr);

    /// What `--replay-info` prints: the start values and a summary of the input.
    std::string describe() const;

    /// This build's identity: the game's version and the source revision it was built from
    /// ("0.1+3a9f2c1"), the same for the desktop and the browser build of one revision.
    static std::string buildIdentity();

    /// FNV-1a (64-bit) of the bytes: tells whether a replay was made on the same level file.
    static uint64_t fingerprint(const std::vector<uint8_t>& bytes);
    /// The file's checksum: the CRC-32 of zlib and PNG (the engine's, `engine::PngEncoder::crc32`).
    static uint32_t crc32(const uint8_t* data, std::size_t size);
};

/*
 * Turns a run into a checksummed little-endian buffer and back, and moves that buffer to and from
 * disk. Encoding appends the fields in a fixed order through `Writer`; decoding walks the same
 * order through `Reader`, which checks no bounds, so each size test has to come before the reads
 * it covers. Writing a file is encoding plus an atomic write, reading is a size-limited read plus
 * decoding. A field added or resized on one side has to change on the other and in the size
 * constants too.
 */
#include "src/app/Replay.h"

#include "engine/base/PngEncoder.h"
#include "engine/platform/FileUtils.h"
#include "src/app/CommandLine.h"
#include "src/game/GameTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>

namespace {

// Magic 8, six 32-bit fields 24, fingerprint and steps 16, record count 4: 52. The count is
// included although version 2 puts the build in front of it.
constexpr std::size_t headerSize = 52; // version 1; version 2 adds 1 + the build's length
// Step 8, kind 1, code 4, x 4, y 4.
constexpr std::size_t recordSize = 21;
constexpr std::size_t checksumSize = 4;
// Taken from the weapon table, so the range of ships `decode` accepts follows the table's size.
constexpr int shipCount = static_cast<int>(gametables::weapons.size());
constexpr int swipeSettings = 3;

// Collects the output byte by byte, so the layout depends neither on struct padding nor on the
// machine's byte order.
class Writer {
public:
    std::vector<uint8_t> bytes;

    // Lowest byte first: 0x0102 with size 2 becomes 02 01. Bits above `size` bytes are dropped.
    void put(uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void u8(uint8_t v) { put(v, 1); }
    void u32(uint32_t v) { put(v, 4); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void u64(uint64_t v) { put(v, 8); }
    // Copies the bit pattern, so a coordinate comes back exactly as it was recorded, with no
    // rounding through text.
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(bits, 4);
    }
};

// Keeps a reference, so the buffer must outlive the reader. The position only moves forward, and
// reading past the end is undefined: callers prove the length first.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : _bytes(bytes) {}

    // Each byte is widened to 64 bits before the shift; as a plain int, a shift by 32 or more
    // would be undefined.
    uint64_t get(int size) {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v |= static_cast<uint64_t>(_bytes[_at++]) << (8 * i);
        }
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { return get(8); }
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const std::vector<uint8_t>& _bytes;
    std::size_t _at = 0;
};

} // namespace

// The build's identity, written by the build (cmake/BuildIdentity.cmake).
#if __has_include("BuildIdentity.h")
#include "BuildIdentity.h"
#endif
#ifndef PYRELITH_BUILD_ID
// Stands in when the build wrote no identity. It is non-empty and printable, so `decode` accepts
// replays that carry it.
#define PYRELITH_BUILD_ID "unknown"
#endif

std::string Replay::buildIdentity() {
    return PYRELITH_BUILD_ID;
}

uint32_t Replay::crc32(const uint8_t* data, std::size_t size) {
    return engine::PngEncoder::crc32(data, size);
}

// XOR first, then multiply, wrapping at 64 bits, so the order of the bytes counts. Empty input
// returns the starting constant, not 0.
uint64_t Replay::fingerprint(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// Writes in the replay's own `version`, so one decoded from version 1 encodes as version 1 again,
// without a build.
std::vector<uint8_t> Replay::encode() const {
    Writer w;
    w.bytes.insert(w.bytes.end(), std::begin(magic), std::end(magic));
    w.u32(version);
    w.u32(seed);
    w.i32(level);
    w.i32(ship);
    w.i32(swipe);
    w.i32(starBalance);
    w.u64(assetFingerprint);
    w.u64(steps);
    if (version >= 2) {
        // The length has to fit its single byte and stay within what `decode` accepts; a longer
        // identity is cut to its first 64 characters.
        const std::size_t length = std::min(build.size(), maxBuildLength);
        w.u8(static_cast<uint8_t>(length));
        w.bytes.insert(w.bytes.end(), build.begin(), build.begin() + static_cast<std::ptrdiff_t>(length));
    }
    const auto& records = input.getRecords();
    w.u32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) {
        w.u64(r.step);
        w.u8(static_cast<uint8_t>(r.kind));
        w.i32(r.code);
        w.f32(r.x);
        w.f32(r.y);
    }
    // The checksum is computed before `u32` appends it, so it covers everything but itself.
    w.u32(crc32(w.bytes.data(), w.bytes.size()));
    // A member of a local is not moved implicitly; without the move the whole buffer would be
    // copied.
    return std::move(w.bytes);
}

// Checks run from the outside in: magic, sizes, version, checksum, then the values. Everything is
// built in a local `replay`, which is what keeps `out` untouched on a refusal.
bool Replay::decode(const std::vector<uint8_t>& bytes, Replay& out, std::string& error) {
    // The size test comes first so that `memcmp` never reads beyond a short buffer.
    if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
        error = bytes.size() < sizeof magic ? "truncated: " + std::to_string(bytes.size()) + " bytes"
                                            : "not a replay file (wrong magic)";
        return false;
    }
    // At least 56 bytes, which covers every fixed field read below up to `steps`, in either
    // version.
    if (bytes.size() < headerSize + checksumSize) {
        error = "truncated: " + std::to_string(bytes.size()) + " bytes, the header alone needs " +
                std::to_string(headerSize + checksumSize);
        return false;
    }
    Reader r(bytes);
    r.u64(); // the magic
    const uint32_t version = r.u32();
    // Tested before any other field, because the version decides where the record count lies.
    if (version < oldestVersion || version > formatVersion) {
        error = "replay format version " + std::to_string(version) + ", this build reads versions " +
                std::to_string(oldestVersion) + " to " + std::to_string(formatVersion);
        return false;
    }
    Replay replay;
    replay.version = version;
    // A new `Replay` starts with this build's identity. Left in place, it would be credited with a
    // version 1 run, and version 2 would append the recorded identity to it.
    replay.build.clear();
    replay.seed = r.u32();
    replay.level = r.i32();
    replay.ship = r.i32();
    replay.swipe = r.i32();
    replay.starBalance = r.i32();
    replay.assetFingerprint = r.u64();
    replay.steps = r.u64();
    std::size_t header = headerSize;
    if (version >= 2) {
        // The build's length, its bytes and the record count must all be there.
        const std::size_t length = bytes[headerSize - 4];
        // The length byte sits at offset 48, where version 1 has its record count. A length of 11
        // makes the header 52 + 1 + 11 = 64 bytes, so at least 68 are needed.
        header += 1 + length;
        if (bytes.size() < header + checksumSize) {
            error = "truncated: " + std::to_string(bytes.size()) + " bytes, the header alone needs " +
                    std::to_string(header + checksumSize);
            return false;
        }
        // Steps over the length byte, already read by index.
        r.u8();
        for (std::size_t i = 0; i < length; ++i) {
            replay.build.push_back(static_cast<char>(r.u8()));
        }
    }
    // Held in 64 bits so that the product below cannot overflow, even for the largest 32-bit
    // count.
    const uint64_t count = r.u32();
    const uint64_t expected = header + count * recordSize + checksumSize;
    // Demanding the exact size keeps the record loop inside the buffer and the `reserve` in
    // proportion to the file. Two inputs in version 1 take 52 + 42 + 4 = 98 bytes.
    if (bytes.size() != expected) {
        error = (bytes.size() < expected ? "truncated: " : "trailing bytes: ") +
                std::to_string(bytes.size()) + " bytes where " + std::to_string(count) + " inputs take " +
                std::to_string(expected);
        return false;
    }
    // The checksum is picked out by index because the reader still stands at the first record.
    const std::size_t body = bytes.size() - checksumSize;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        stored |= static_cast<uint32_t>(bytes[body + static_cast<std::size_t>(i)]) << (8 * i);
    }
    if (stored != crc32(bytes.data(), body)) {
        error = "checksum mismatch: the file is damaged";
        return false;
    }
    // `ship` and `swipe` have both bounds checked; `level` only the lower one, as the number of
    // levels is not known here.
    if (replay.level < 0 || replay.ship < 0 || replay.ship >= shipCount || replay.swipe < 0 ||
        replay.swipe >= swipeSettings) {
        error = "bad start values (level " + std::to_string(replay.level) + ", ship " +
                std::to_string(replay.ship) + ", swipe " + std::to_string(replay.swipe) + ")";
        return false;
    }
    const bool printable = std::all_of(replay.build.begin(), replay.build.end(),
                                       [](char c) { return c >= 0x21 && c <= 0x7e; });
    // An empty string passes the printable test, which is right for version 1; version 2 must name
    // a build. Spaces are refused as well.
    if (replay.build.size() > maxBuildLength || !printable || (version >= 2 && replay.build.empty())) {
        error = "bad build identity in the header";
        return false;
    }
    if (replay.steps > maxSteps) {
        error = "a run of " + std::to_string(replay.steps) + " steps, longer than any game (at most " +
                std::to_string(maxSteps) + ")";
        return false;
    }
    std::vector<engine::InputRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        engine::InputRecord rec;
        rec.step = r.u64();
        const uint8_t kind = r.u8();
        rec.kind = static_cast<engine::InputRecord::Kind>(kind);
        rec.code = r.i32();
        rec.x = r.f32();
        rec.y = r.f32();
        // Captures by reference, so the message carries the step just read for this record.
        auto where = [&] { return "bad input " + std::to_string(i) + " at step " + std::to_string(rec.step); };
        // Compares the raw byte, before the kind is used for anything. `describe` relies on this
        // limit when it indexes its counters.
        if (kind > engine::InputRecord::lastKind) {
            error = where() + ": unknown kind " + std::to_string(kind) + " (this build knows 0 to " +
                    std::to_string(engine::InputRecord::lastKind) + ")";
            return false;
        }
        // A platform pause carries nothing: any value in it is damage.
        const bool bare = rec.code == 0 && rec.x == 0.0f && rec.y == 0.0f;
        // Steps may repeat but not go back: 5, 5, 7 passes and 5, 4 is refused. NaN and infinite
        // coordinates are refused for every kind.
        if (!std::isfinite(rec.x) || !std::isfinite(rec.y) ||
            (rec.kind == engine::InputRecord::Kind::PlatformPause && !bare) ||
            (!records.empty() && rec.step < records.back().step)) {
            error = where();
            return false;
        }
        records.push_back(rec);
    }
    replay.input = engine::InputLog(std::move(records));
    // The only assignment to `out`, after the last check that can fail.
    out = std::move(replay);
    return true;
}

bool Replay::write(const std::string& path, std::string& error) const {
    const std::vector<uint8_t> bytes = encode();
    if (!engine::FileUtils::getInstance()->writeFileAtomically(path, bytes.data(), bytes.size())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Failures fall in two groups: the file could not be had, or its contents were refused by
// `decode`. Both messages begin with the path.
bool Replay::read(const std::string& path, Replay& out, std::string& error, bool* fileProblem) {
    using Status = engine::FileUtils::ReadStatus;
    std::vector<uint8_t> bytes;
    // A path from the command line is relative to the working folder, not an asset name.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const Status status =
        ec ? Status::Missing : engine::FileUtils::getInstance()->readFile(full.string(), maxFileSize, bytes);
    // Set before decoding, so it is false for a file that was read but turns out damaged.
    if (fileProblem) {
        *fileProblem = status != Status::Read;
    }
    switch (status) {
    case Status::Read:
        break;
    case Status::Missing:
        error = path + ": cannot open: no such file";
        return false;
    case Status::Unreadable:
        error = path + ": cannot be read: not a regular file, or a read error";
        return false;
    case Status::TooLarge:
        error = path + ": larger than " + std::to_string(maxFileSize) + " bytes, more than any replay holds";
        return false;
    }
    if (!decode(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string Replay::describe() const {
    using Kind = engine::InputRecord::Kind;
    // One counter per kind, indexed by the kind's number, hence `lastKind + 1` of them.
    std::array<std::size_t, engine::InputRecord::lastKind + 1> counts{};
    for (const auto& r : input.getRecords()) {
        ++counts[static_cast<std::size_t>(r.kind)];
    }
    auto count = [&](Kind k) { return std::to_string(counts[static_cast<std::size_t>(k)]); };
    char fp[24];
    std::snprintf(fp, sizeof fp, "%016llx", static_cast<unsigned long long>(assetFingerprint));
    char seconds[32];
    // 150 steps print as 2.50.
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(steps) / 60.0);
    std::ostringstream out;
    out << "format version " << version << "\n"
        << "build " << (build.empty() ? std::string("(not recorded)") : build) << "\n"
        << "seed " << seed << "\n"
        << "level " << level << "\n"
        << "ship " << CommandLine::shipName(ship) << "\n"
        << "swipe " << swipe << "\n"
        << "star balance " << starBalance << "\n"
        << "assets " << fp << "\n"
        << "steps " << steps << " (" << seconds << " s at 60 steps per second)\n"
        << "inputs " << input.size() << ": touches " << count(Kind::TouchBegan) << " began, "
        << count(Kind::TouchMoved) << " moved, " << count(Kind::TouchEnded) << " ended, "
        << count(Kind::TouchCancelled) << " cancelled; keys " << count(Kind::KeyPressed) << " pressed, "
        << count(Kind::KeyReleased) << " released; steering changes " << count(Kind::Steering) << ", held "
        << count(Kind::HeldSteering) << "; platform pauses " << count(Kind::PlatformPause) << "\n";
    // `front` and `back` need at least one record. They give the first and last step because
    // records are kept in step order.
    if (!input.empty()) {
        out << "input steps " << input.getRecords().front().step << " to " << input.getRecords().back().step
            << "\n";
    }
    return out.str();
}

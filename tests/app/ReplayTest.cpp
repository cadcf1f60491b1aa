/*
 * Checks that a replay survives encoding and decoding bit for bit, and that damaged bytes are
 * refused with a reason. `sample` gives a replay in the current format and `sampleV1` the same one
 * in the first format; the damage tables edit their encoded bytes at fixed offsets, and
 * `expectRefused` runs each edit through `Replay::decode`. Edits that must get past the checksum
 * call `reseal` last. The remaining tests cover the error texts with file names, the printed
 * summary and the two hash functions.
 */
#include "src/app/Replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Kind = engine::InputRecord::Kind;
namespace fs = std::filesystem;

// Covers awkward values: negative zero, a tiny float, a third, and steps that need more than 32
// bits. The records are in step order, which decoding demands. The damage tables rely on their
// positions, such as record 4 at step 200 and the pause as record 9, so a record added or moved
// here means new offsets there. Version and build keep their defaults.
Replay sample() {
    Replay r;
    r.seed = 0xDEADBEEFu;
    r.level = 4;
    r.ship = 2;
    r.swipe = 1;
    r.starBalance = -3;
    r.assetFingerprint = 0x0123456789ABCDEFull;
    r.steps = 3601;
    r.input = engine::InputLog({
        {0, Kind::TouchBegan, 0, 270.5f, 100.125f},
        {0, Kind::TouchMoved, 0, -0.0f, 1e-30f},
        {17, Kind::Steering, 0, -450.0f, 0.0f},
        {17, Kind::TouchEnded, 3, 539.99f, 959.5f},
        {200, Kind::TouchCancelled, 1, 1.0f / 3.0f, 2.0f},
        {201, Kind::KeyPressed, 6, 0, 0},
        {201, Kind::KeyReleased, 6, 0, 0},
        {0xFFFFFFFF0ull, Kind::Steering, 0, 0, 0},
        {0xFFFFFFFF0ull, Kind::HeldSteering, 0, -0.5f, 0},
        {0xFFFFFFFF1ull, Kind::PlatformPause, 0, 0, 0},
    });
    return r;
}

// A file of the first format, as builds before the build identity wrote them.
Replay sampleV1() {
    Replay r = sample();
    r.version = 1;
    // The first format does not store a build, so decoding yields an empty one; text left here
    // would make the comparison after a round trip fail.
    r.build.clear();
    return r;
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder name, so each test of this fixture works in its
        // own folder and `TearDown` can delete it whole.
        dir = fs::temp_directory_path() /
              ("replay_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ReplayTest, WrittenFileReadsBackIdentical) {
    const Replay original = sample();
    const std::string path = (dir / "run.replay").string();
    std::string error;
    ASSERT_TRUE(original.write(path, error)) << error;
    Replay back;
    ASSERT_TRUE(Replay::read(path, back, error)) << error;
    EXPECT_EQ(back, original);
    // Floats keep their exact bits, negative zero included.
    EXPECT_TRUE(std::signbit(back.input.getRecords()[1].x));
    EXPECT_EQ(back.encode(), original.encode());
}

TEST_F(ReplayTest, NewFilesCarryTheBuildAndOldOnesStillDecode) {
    const Replay current = sample();
    EXPECT_EQ(current.version, Replay::formatVersion);
    EXPECT_EQ(current.build, Replay::buildIdentity());
    EXPECT_FALSE(current.build.empty());
    Replay back;
    std::string error;
    ASSERT_TRUE(Replay::decode(current.encode(), back, error)) << error;
    EXPECT_EQ(back.build, Replay::buildIdentity());
    EXPECT_EQ(back, current);

    const Replay old = sampleV1();
    // `back` still holds the version 2 replay, so this also shows that decoding an old file
    // empties the build instead of leaving the earlier text.
    ASSERT_TRUE(Replay::decode(old.encode(), back, error)) << error;
    EXPECT_EQ(back.version, 1u);
    EXPECT_TRUE(back.build.empty());
    EXPECT_EQ(back, old);
    // The second format adds one length byte and the text itself, which is why the sizes differ by
    // 1 plus the text's length.
    EXPECT_EQ(old.encode().size() + 1 + current.build.size(), current.encode().size());
}

TEST_F(ReplayTest, EmptyInputRoundTrips) {
    Replay r;
    Replay back;
    // A value that decoding has to overwrite; if the level were left alone, the comparison with
    // the default replay would fail.
    back.level = 9;
    std::string error;
    ASSERT_TRUE(Replay::decode(r.encode(), back, error)) << error;
    EXPECT_EQ(back, r);
}

// Rewrites the checksum after a change, so only the check under test can refuse the bytes.
void reseal(std::vector<uint8_t>& bytes) {
    // The checksum covers everything except its own four bytes at the end, so a change of size has
    // to come before resealing.
    const uint32_t crc = Replay::crc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        // Low byte first: a checksum of 0xCBF43926 is stored as 26 39 F4 CB.
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    }
}

// One way to spoil an encoded replay. `apply` edits a copy of the bytes in place, and `message` is
// a part of the expected error, not the whole text.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message;
};

/// Each damage applied to `good` is refused with its message, and the target keeps its values.
void expectRefused(const std::vector<uint8_t>& good, const std::vector<Damage>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        Replay target;
        // 77 marks the target: it survives only if a refused decode leaves the level as it was,
        // even when the fault is found late, as with the last record.
        target.level = 77;
        std::string error;
        EXPECT_FALSE(Replay::decode(bytes, target, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(target.level, 77);
    }
}

// Offsets for version 1: version at byte 8, seed at 12, ship at 20, record count at 48, records
// from 52. A record takes 21 bytes, with its step at 0, kind at 8 and x at 13, so the x of record
// 9 starts at 52 + 9 * 21 + 13 = 254. Rows without `reseal` pin the order of checks: "input
// flipped" turns record 0's kind into an unknown one, yet the checksum is what gets reported,
// while a version of 0 is reported ahead of the checksum.
TEST_F(ReplayTest, DamagedFilesAreRefusedWithAReasonAndLeaveTheTargetUntouched) {
    // clang-format off
    const std::vector<Damage> cases = {
        {"empty", [](auto& b) { b.clear(); }, "truncated"},
        {"half magic", [](auto& b) { b.resize(4); }, "truncated"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "wrong magic"},
        {"other text", [](auto& b) { b.assign(64, 'a'); }, "wrong magic"},
        {"newer version", [](auto& b) { b[8] = 3; reseal(b); }, "format version 3"},
        {"version zero", [](auto& b) { b[8] = 0; }, "format version 0"},
        {"header cut", [](auto& b) { b.resize(30); }, "truncated"},
        {"inside a record", [](auto& b) { b.resize(b.size() - 30); }, "truncated"},
        {"checksum cut", [](auto& b) { b.resize(b.size() - 2); }, "truncated"},
        {"trailing byte", [](auto& b) { b.push_back(0); }, "trailing bytes"},
        {"seed flipped", [](auto& b) { b[12] ^= 1; }, "checksum"},
        {"input flipped", [](auto& b) { b[60] ^= 0x40; }, "checksum"},
        {"checksum flipped", [](auto& b) { b.back() ^= 0x80; }, "checksum"},
        {"record count raised", [](auto& b) { b[48] += 1; reseal(b); }, "truncated"},
        {"unknown kind", [](auto& b) { b[52 + 8] = 42; reseal(b); }, "bad input 0 at step 0: unknown kind 42"},
        {"kind past the last", [](auto& b) { b[52 + 8] = 9; reseal(b); }, "unknown kind 9 (this build knows 0 to 8)"},
        {"a pause with a value", [](auto& b) { b[52 + 9 * 21 + 13] = 1; reseal(b); }, "bad input 9"},
        {"ship out of range", [](auto& b) { b[20] = 9; reseal(b); }, "bad start values"},
        {"steps go back", [](auto& b) { b[52 + 4 * 21] = 0; reseal(b); }, "bad input 4"},
        {"nan position", [](auto& b) { std::memset(&b[52 + 13], 0xFF, 4); reseal(b); }, "bad input 0"},
    };
    // clang-format on
    const std::vector<uint8_t> good = sampleV1().encode();
    // Version 1 bytes are used because no build text of varying length shifts the offsets in the
    // table.
    expectRefused(good, cases);
}

// In "length raised" the text swallows the low byte of the record count, 10. The next four bytes
// then read as a count of 0, and the ten records are left over as trailing bytes.
TEST_F(ReplayTest, DamagedBuildIdentitiesAreRefused) {
    // In version 2 the build's length sits at byte 48, its text after it.
    const std::vector<Damage> cases = {
        {"length past the end", [](auto& b) { b[48] = 255; b.resize(60); }, "truncated"},
        {"length raised", [](auto& b) { b[48] += 1; reseal(b); }, "trailing bytes"},
        {"no build", [](auto& b) { b.erase(b.begin() + 49, b.begin() + 49 + b[48]); b[48] = 0; reseal(b); },
         "bad build identity"},
        {"control character", [](auto& b) { b[49] = '\n'; reseal(b); }, "bad build identity"},
        {"build edited", [](auto& b) { b[49] ^= 1; }, "checksum"},
    };
    const std::vector<uint8_t> good = sample().encode();
    expectRefused(good, cases);
}

TEST_F(ReplayTest, ReadNamesTheFileInItsErrors) {
    const std::string path = (dir / "cut.replay").string();
    const std::vector<uint8_t> bytes = sample().encode();
    // Only 40 bytes are written, which ends inside the header. The stream is a temporary that
    // closes at the end of the statement, so the read below finds the bytes on disk.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    Replay r;
    std::string error;
    EXPECT_FALSE(Replay::read(path, r, error));
    // `rfind` with position 0 matches only at the start, so the message has to begin with the
    // path.
    EXPECT_EQ(error.rfind(path + ": truncated", 0), 0u) << error;
    EXPECT_FALSE(Replay::read((dir / "missing.replay").string(), r, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // Writing does not create absent folders; it fails with a reason.
    EXPECT_FALSE(sample().write((dir / "no" / "such" / "folder.replay").string(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// The expected text follows from `sample`: 0xDEADBEEF is 3735928559, and 3601 steps / 60 =
// 60.0167, shown as 60.02 s. The ten inputs are 4 touches, 2 keys, 2 steering changes, 1 held
// steering and 1 pause.
TEST_F(ReplayTest, InfoShowsTheStartValuesAndTheInputSummary) {
    const std::string info = sample().describe();
    for (const std::string& line : std::initializer_list<std::string>{
             "format version 2\n", "build " + Replay::buildIdentity() + "\n", "seed 3735928559\n", "level 4\n",
             "ship Tank\n", "swipe 1\n",
          "star balance -3\n", "assets 0123456789abcdef\n", "steps 3601 (60.02 s at 60 steps per second)\n",
          "inputs 10: touches 1 began, 1 moved, 1 ended, 1 cancelled; keys 1 pressed, 1 "
          "released; steering changes 2, held 1; platform pauses 1\n"}) {
        EXPECT_NE(info.find(line), std::string::npos) << line << "\nin\n" << info;
    }
}

TEST_F(ReplayTest, FingerprintTellsLevelFilesApart) {
    const std::vector<uint8_t> a = {1, 2, 3, 4};
    std::vector<uint8_t> b = a;
    b[3] = 5;
    EXPECT_EQ(Replay::fingerprint(a), Replay::fingerprint(std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_NE(Replay::fingerprint(a), Replay::fingerprint(b));
    // No bytes and a single zero byte must differ, so a zero byte may not leave the fingerprint
    // unchanged.
    EXPECT_NE(Replay::fingerprint({}), Replay::fingerprint({0}));
    // The standard CRC-32 check value.
    const char* check = "123456789";
    EXPECT_EQ(Replay::crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

} // namespace

/*
 * Builds small RIFF/WAVE images in memory and checks what WavFile::parse makes of them. The
 * helpers append little-endian numbers and four-letter tags to a byte vector, and wave() puts them
 * together into a complete image whose shape its arguments choose. One test expects the format,
 * frame count and first samples to come back; the other expects a refusal with an error text and
 * no samples.
 */
#include "engine/platform/web/WavFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Low byte first, and bits above the sixteenth are dropped: 0xFFFE is written as FE FF.
void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies exactly four characters without a terminator, so the string must have at least four.
void tag(std::vector<uint8_t>& out, const char* four) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(four[i]));
    }
}

/// A WAVE file: the format chunk (plain or extensible), an optional odd-sized chunk before the
/// samples, and `dataBytes` bytes of samples (the data chunk claiming `claimed` of them).
std::vector<uint8_t> wave(unsigned format, unsigned channels, uint32_t rate, unsigned bits, std::size_t dataBytes,
                          bool extensible = false, bool oddChunk = false, int64_t claimed = -1) {
    // The body is built before the RIFF header because the header's size field counts everything
    // after itself.
    std::vector<uint8_t> body;
    tag(body, "WAVE");
    tag(body, "fmt ");
    // The extensible form adds 24 bytes to the plain 16: a 2-byte extension size and the 22 bytes
    // it announces.
    put32(body, extensible ? 40 : 16);
    put16(body, extensible ? 0xFFFE : format);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * channels * bits / 8);
    put16(body, channels * bits / 8);
    put16(body, bits);
    if (extensible) {
        put16(body, 22);
        put16(body, bits);
        put32(body, channels == 1 ? 4 : 3);
        // The real format code sits in the first two bytes of the 16-byte sub-format GUID, since
        // the format field above holds only the 0xFFFE marker.
        put16(body, format);
        const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), guidTail, guidTail + 14);
    }
    if (oddChunk) {
        tag(body, "LIST");
        // The size says 3 but four bytes follow: RIFF pads odd chunks to an even length without
        // counting the pad. A reader that ignores this looks for the next tag one byte early.
        put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    tag(body, "data");
    put32(body, static_cast<uint32_t>(claimed >= 0 ? claimed : static_cast<int64_t>(dataBytes)));
    for (std::size_t i = 0; i < dataBytes; ++i) {
        // The pattern starts 0, 7, 14, so a parser that begins at the wrong offset is caught by
        // its first two bytes.
        body.push_back(static_cast<uint8_t>(i * 7));
    }
    std::vector<uint8_t> file;
    tag(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(WavFileTest, ReadsPcmOfEveryShapeTheGameMayShip) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int channels, bits, rate;
        std::size_t frames;
    };
    const Case cases[] = {
        {"16-bit mono", wave(1, 1, 22050, 16, 200), 1, 16, 22050, 100},
        {"8-bit mono", wave(1, 1, 11025, 8, 99), 1, 8, 11025, 99},
        {"16-bit stereo", wave(1, 2, 44100, 16, 400), 2, 16, 44100, 100},
        {"8-bit stereo at an odd rate", wave(1, 2, 16000, 8, 50), 2, 8, 16000, 25},
        {"extensible header", wave(1, 1, 48000, 16, 64, true), 1, 16, 48000, 32},
        {"an odd chunk before the samples", wave(1, 1, 22050, 16, 10, false, true), 1, 16, 22050, 5},
        {"a last partial frame", wave(1, 2, 22050, 16, 7), 2, 16, 22050, 1},
    };
    for (const Case& c : cases) {
        engine::WavFile::Sound sound;
        std::string error;
        ASSERT_TRUE(engine::WavFile::parse(c.bytes, sound, error)) << c.name << ": " << error;
        EXPECT_EQ(sound.channels, c.channels) << c.name;
        EXPECT_EQ(sound.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(sound.sampleRate, c.rate) << c.name;
        EXPECT_EQ(sound.frameCount(), c.frames) << c.name;
        // Only whole frames are kept: 7 bytes of 16-bit stereo hold one 4-byte frame, and the
        // other 3 bytes are dropped.
        EXPECT_EQ(sound.samples.size(), c.frames * c.channels * c.bits / 8) << c.name;
        EXPECT_EQ(sound.samples[0], 0) << c.name;
        EXPECT_EQ(sound.samples[1], 7) << c.name;
    }
}

TEST(WavFileTest, RefusesWhatItCannotPlayWithAReason) {
    std::vector<uint8_t> truncated = wave(1, 1, 22050, 16, 100);
    // Leaves 90 bytes of samples while the data chunk still claims 100.
    truncated.resize(truncated.size() - 10);
    std::vector<uint8_t> noData = wave(1, 1, 22050, 16, 0);
    // With no samples the image ends in the 8-byte data chunk header, so this cut removes exactly
    // that chunk.
    noData.resize(noData.size() - 8);
    // The 4 GB claim also tries the bounds check: added to the samples' offset of 44 in 32 bits,
    // 0xFFFFFFF0 would wrap round to 28.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"not RIFF", std::vector<uint8_t>(64, 'x')},
        {"compressed (ADPCM)", wave(2, 1, 22050, 4, 100)},
        {"float samples", wave(3, 1, 22050, 32, 100)},
        {"extensible float", wave(3, 1, 22050, 32, 100, true)},
        {"three channels", wave(1, 3, 22050, 16, 120)},
        {"24-bit samples", wave(1, 1, 22050, 24, 120)},
        {"a sample rate of 0", wave(1, 1, 0, 16, 100)},
        {"samples cut short", truncated},
        {"a chunk claiming 4 GB", wave(1, 1, 22050, 16, 100, false, false, 0xFFFFFFF0ll)},
        {"no data chunk", noData},
    };
    for (const auto& [name, bytes] : cases) {
        engine::WavFile::Sound sound;
        std::string error;
        EXPECT_FALSE(engine::WavFile::parse(bytes, sound, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_TRUE(sound.samples.empty()) << name;
    }
}

} // namespace

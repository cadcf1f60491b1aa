/*
 * Runs the Ogg Vorbis decoder on sounds from the asset folder and checks the PCM it hands back in
 * a WavFile::Sound. The bytes are read whole into memory, then go either through decode in one
 * call or through a Decoder that is started once and stepped until it stops reporting More. Both
 * routes must yield identical samples, and input that cannot be decoded must give an error text
 * and no samples.
 */
#include "engine/platform/web/OggVorbisFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A path that cannot be opened gives an empty vector, not an error, so a missing sound shows up
// only in the caller's checks.
std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path soundsFolder() {
    return std::filesystem::path(PYRELITH_ASSET_ROOT) / "sounds";
}

// Every packed sound decodes as the browser plays it: mono, 22050 Hz, as long as the sound was made.
TEST(OggVorbisFile, DecodesEveryShippedSound) {
    struct Expect {
        const char* file;
        double seconds;
    };
    const Expect sounds[] = {
        {"soundtrack.ogg", 32.0}, {"boss.ogg", 32.0}, {"level_complete.ogg", 5.41}, {"hit.ogg", 0.1},
        {"coin.ogg", 0.46},       {"explode_boss.ogg", 3.41},
    };
    for (const Expect& e : sounds) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> bytes = readAll(soundsFolder() / e.file);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(engine::OggVorbisFile::looksLikeOgg(bytes));
        engine::WavFile::Sound sound;
        std::string error;
        ASSERT_TRUE(engine::OggVorbisFile::decode(bytes, sound, error)) << error;
        EXPECT_EQ(sound.channels, 1);
        EXPECT_EQ(sound.bitsPerSample, 16);
        EXPECT_EQ(sound.sampleRate, 22050);
        // The tolerance of 0.006 s is about 132 frames at 22050 Hz.
        EXPECT_NEAR(static_cast<double>(sound.frameCount()) / sound.sampleRate, e.seconds, 0.006);
        // not silence
        int peak = 0;
        // Samples are raw bytes, two to a 16-bit value, hence the step of 2 and the memcpy.
        for (std::size_t i = 0; i + 1 < sound.samples.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, &sound.samples[i], 2);
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GT(peak, 1000);
    }
}

// The music decoded a slice at a time (as the page does between frames) gives the very samples of
// the whole decode.
TEST(OggVorbisFile, SlicesGiveTheWholeDecode) {
    const std::vector<uint8_t> bytes = readAll(soundsFolder() / "soundtrack.ogg");
    engine::WavFile::Sound whole;
    std::string error;
    ASSERT_TRUE(engine::OggVorbisFile::decode(bytes, whole, error)) << error;
    engine::OggVorbisFile::Decoder decoder;
    ASSERT_TRUE(decoder.start(bytes, error)) << error;
    int slices = 0;
    engine::OggVorbisFile::Decoder::Status status;
    while ((status = decoder.step(22050)) == engine::OggVorbisFile::Decoder::Status::More) {
        ++slices;
    }
    EXPECT_EQ(status, engine::OggVorbisFile::Decoder::Status::Done);
    // 32 s at 22050 Hz make about 32 slices of 22050 frames; the step that returns Done is not
    // counted, which leaves 31.
    EXPECT_GE(slices, 31);
    EXPECT_EQ(decoder.sound().samples, whole.samples);
    EXPECT_EQ(decoder.step(10), engine::OggVorbisFile::Decoder::Status::Done) << "ended, it stays done";
    EXPECT_EQ(decoder.sound().samples.size(), whole.samples.size());
}

TEST(OggVorbisFile, RefusesWhatDoesNotDecode) {
    const std::vector<uint8_t> good = readAll(soundsFolder() / "coin.ogg");
    ASSERT_GT(good.size(), 200u);
    std::vector<uint8_t> damaged = good;
    // The first 40 bytes stay intact, so the data still begins like the good sound and the refusal
    // has to come from what follows.
    for (std::size_t i = 40; i < damaged.size(); ++i) {
        damaged[i] = static_cast<uint8_t>(i * 131);
    }
    const std::vector<uint8_t> cases[] = {
        {},
        {'R', 'I', 'F', 'F', 0, 0, 0, 0},
        {'O', 'g', 'g', 'S'},
        std::vector<uint8_t>(good.begin(), good.begin() + 100), // cut inside the headers
        damaged,
    };
    for (const auto& bytes : cases) {
        engine::WavFile::Sound sound;
        std::string error;
        EXPECT_FALSE(engine::OggVorbisFile::decode(bytes, sound, error)) << bytes.size();
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(sound.samples.empty());
    }
}

} // namespace

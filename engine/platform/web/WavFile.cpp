/*
 * Turns the bytes of a WAVE file into a Sound by walking its chunks in order. The format chunk
 * must come before the data chunk: its fields are checked first, and the sample copy relies on
 * them. Other chunks are skipped, and parsing ends at the first data chunk, so nothing after it is
 * read. The little-endian helpers do no bounds checks; parse tests sizes before it calls them.
 */
#include "engine/platform/web/WavFile.h"

#include <cstring>

namespace engine {

namespace {

// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatExtensible = 0xFFFE;

} // namespace

std::size_t WavFile::Sound::frameCount() const {
    // Zero for a default Sound, hence the test before dividing. Stereo 16-bit gives 2 * 2 = 4
    // bytes, so 400 bytes are 100 frames.
    const std::size_t frame = static_cast<std::size_t>(channels) * (bitsPerSample / 8);
    return frame ? samples.size() / frame : 0;
}

bool WavFile::parse(const std::vector<uint8_t>& bytes, Sound& out, std::string& error) {
    // After a failure `out` may hold format fields but never samples.
    out = Sound{};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = le32(chunk + 4);
        const std::size_t body = at + 8;
        // Subtracting cannot wrap, as the loop condition keeps body within the file; body + size
        // could wrap where size_t has 32 bits.
        if (size > bytes.size() - body) {
            error = "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) + "' runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "format chunk too short";
                return false;
            }
            const uint8_t* f = bytes.data() + body;
            uint16_t format = le16(f);
            // The size test runs first, so offset 16 is read only if present; 40 is 16 basic
            // bytes, a 2-byte length and 22 of extension.
            if (format == formatExtensible) {
                // The sub-format's first two bytes are the plain format code.
                if (size < 40 || le16(f + 16) < 22) {
                    error = "extensible format chunk too short";
                    return false;
                }
                format = le16(f + 24);
            }
            if (format != formatPcm) {
                error = "not PCM (format " + std::to_string(format) + ")";
                return false;
            }
            out.channels = le16(f + 2);
            // A rate above the int range turns negative here and fails the range check below.
            out.sampleRate = static_cast<int>(le32(f + 4));
            out.bitsPerSample = le16(f + 14);
            const uint16_t blockAlign = le16(f + 12);
            if (out.channels != 1 && out.channels != 2) {
                error = std::to_string(out.channels) + " channels (mono or stereo only)";
                return false;
            }
            if (out.bitsPerSample != 8 && out.bitsPerSample != 16) {
                error = std::to_string(out.bitsPerSample) + "-bit samples (8 or 16 only)";
                return false;
            }
            if (out.sampleRate < 1000 || out.sampleRate > 384000) {
                error = "sample rate " + std::to_string(out.sampleRate) + " Hz out of range";
                return false;
            }
            if (blockAlign != out.channels * out.bitsPerSample / 8) {
                error = "block size does not match the channels and sample size";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "samples before the format chunk";
                return false;
            }
            // Never zero, because haveFormat is set only after the checks. With 4-byte frames, 10
            // bytes keep 8.
            const std::size_t frame = static_cast<std::size_t>(out.channels) * (out.bitsPerSample / 8);
            // A last partial frame is dropped, as players do.
            const std::size_t usable = size - size % frame;
            out.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                               bytes.begin() + static_cast<std::ptrdiff_t>(body + usable));
            return true;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1u);
    }
    // An empty data chunk does not get here: it succeeds with zero frames.
    error = haveFormat ? "no samples (data chunk missing)" : "no format chunk";
    return false;
}

} // namespace engine

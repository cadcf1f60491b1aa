#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Reads the sounds the game ships: RIFF WAVE files of PCM samples, 8-bit (unsigned) or 16-bit
/// (signed little-endian), mono or stereo, at any sample rate (also when written with the
/// extensible header). Every size is checked against the bytes there are.
class WavFile {
public:
    struct Sound {
        int channels = 0;
        int bitsPerSample = 0;
        int sampleRate = 0;
        /// The samples as in the file, interleaved.
        std::vector<uint8_t> samples;
        /// Frames (one sample per channel).
        std::size_t frameCount() const;
    };

    /// False with one line in `error` for anything else (compressed formats, more channels,
    /// a truncated file, a chunk that claims more bytes than the file has).
    static bool parse(const std::vector<uint8_t>& bytes, Sound& out, std::string& error);
};

} // namespace engine

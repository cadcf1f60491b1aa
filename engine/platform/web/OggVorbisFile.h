#pragma once

#include "engine/platform/web/WavFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Decodes the sounds the game ships as Ogg Vorbis (stb_vorbis), mono or stereo at any rate, to
/// 16-bit samples for OpenAL.
class OggVorbisFile {
public:
    /// True when the bytes start as an Ogg stream does ("OggS").
    static bool looksLikeOgg(const std::vector<uint8_t>& bytes);
    /// The whole stream decoded into `out` (16 bits, interleaved); false with one line in `error`
    /// for a stream that does not decode, has more than two channels or no samples.
    static bool decode(const std::vector<uint8_t>& bytes, WavFile::Sound& out, std::string& error);
};

} // namespace engine

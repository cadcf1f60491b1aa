#include "engine/platform/web/OggVorbisFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// stb_vorbis' implementation lives in this file alone; its streaming and stdio parts are not used.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-value"
#pragma clang diagnostic ignored "-Wunused-function"
#endif
#include <stb_vorbis.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace engine {

bool OggVorbisFile::looksLikeOgg(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

bool OggVorbisFile::decode(const std::vector<uint8_t>& bytes, WavFile::Sound& out, std::string& error) {
    out = WavFile::Sound{};
    if (!looksLikeOgg(bytes)) {
        error = "not an Ogg stream";
        return false;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "too large";
        return false;
    }
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    const int frames =
        stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &samples);
    if (frames < 0 || !samples) {
        std::free(samples);
        error = "not a Vorbis stream that decodes";
        return false;
    }
    if (channels < 1 || channels > 2 || rate <= 0 || frames == 0) {
        std::free(samples);
        error = frames == 0 ? "no samples" : "unsupported layout (" + std::to_string(channels) + " channels)";
        return false;
    }
    out.channels = channels;
    out.bitsPerSample = 16;
    out.sampleRate = rate;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    out.samples.resize(count * sizeof(short));
    std::memcpy(out.samples.data(), samples, out.samples.size());
    std::free(samples);
    return true;
}

} // namespace engine

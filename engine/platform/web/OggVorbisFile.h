#pragma once

#include "engine/platform/web/WavFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Decodes the sounds the game ships as Ogg Vorbis (stb_vorbis), mono or stereo at any rate, to
/// 16-bit samples for OpenAL: whole at once, or a slice at a time (Decoder), so that a page can
/// decode its music between frames without one long task.
class OggVorbisFile {
public:
    /// True when the bytes start as an Ogg stream does ("OggS").
    static bool looksLikeOgg(const std::vector<uint8_t>& bytes);
    /// The whole stream decoded into `out` (16 bits, interleaved); false with one line in `error`
    /// for a stream that does not decode, has more than two channels or no samples.
    static bool decode(const std::vector<uint8_t>& bytes, WavFile::Sound& out, std::string& error);

    /// One stream decoded in slices: start(), then step() until it is Done (or Failed).
    class Decoder {
    public:
        enum class Status { More, Done, Failed };
        Decoder() = default;
        ~Decoder();
        Decoder(const Decoder&) = delete;
        Decoder& operator=(const Decoder&) = delete;

        /// Reads the stream's headers; false with one line in `error` when they do not decode.
        bool start(std::vector<uint8_t> bytes, std::string& error);
        /// Decodes up to `frames` more frames into sound(); Done once the stream has ended with
        /// samples, Failed (with error()) when it breaks off or holds none; once ended, the same
        /// answer again.
        Status step(std::size_t frames);
        const WavFile::Sound& sound() const { return _sound; }
        WavFile::Sound takeSound() { return std::move(_sound); }
        const std::string& error() const { return _error; }

    private:
        std::vector<uint8_t> _bytes; // stb_vorbis reads from these while it decodes
        void* _stream = nullptr;
        WavFile::Sound _sound;
        std::string _error;
        std::size_t _expected = 0;
        bool _ended = false;
    };
};

} // namespace engine

/*
 * Turns an Ogg Vorbis stream held in memory into interleaved 16-bit samples through stb_vorbis.
 * The one-call decode runs the same Decoder that callers can drive in slices, so both give the
 * same result. start() checks the bytes, takes them over and opens the stream; step() then appends
 * frames to the sound until the stream yields no more, closes it and settles on Done or Failed.
 * The samples are taken out after Done.
 */
#include "engine/platform/web/OggVorbisFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// stb_vorbis' implementation lives in this file alone; its stdio and push parts are not used.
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

namespace {
stb_vorbis* streamOf(void* p) {
    return static_cast<stb_vorbis*>(p);
}
} // namespace

bool OggVorbisFile::looksLikeOgg(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

bool OggVorbisFile::decode(const std::vector<uint8_t>& bytes, WavFile::Sound& out, std::string& error) {
    out = WavFile::Sound{};
    Decoder decoder;
    if (!decoder.start(bytes, error)) {
        return false;
    }
    // With no real frame limit the loop in step() ends only when the stream does, so the answer
    // here is Done or Failed.
    if (decoder.step(std::numeric_limits<std::size_t>::max()) != Decoder::Status::Done) {
        error = decoder.error();
        return false;
    }
    out = decoder.takeSound();
    return true;
}

// A stream that step() ran to its end is already closed and null; this closes one abandoned part
// way, while _bytes still exists.
OggVorbisFile::Decoder::~Decoder() {
    if (_stream) {
        stb_vorbis_close(streamOf(_stream));
    }
}

bool OggVorbisFile::Decoder::start(std::vector<uint8_t> bytes, std::string& error) {
    _sound = WavFile::Sound{};
    if (!looksLikeOgg(bytes)) {
        error = _error = "not an Ogg stream";
        return false;
    }
    // stb_vorbis takes the length as an int, so the cast below must not overflow.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = _error = "too large";
        return false;
    }
    _bytes = std::move(bytes);
    int failure = 0;
    stb_vorbis* stream = stb_vorbis_open_memory(_bytes.data(), static_cast<int>(_bytes.size()), &failure, nullptr);
    if (!stream) {
        error = _error = "not a Vorbis stream that decodes";
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream);
    // step() has room for two channels in its buffer, and the rate has to fit the int in Sound.
    if (info.channels < 1 || info.channels > 2 || info.sample_rate == 0 ||
        info.sample_rate > static_cast<unsigned>(std::numeric_limits<int>::max())) {
        stb_vorbis_close(stream);
        error = _error = "unsupported layout (" + std::to_string(info.channels) + " channels)";
        return false;
    }
    _stream = stream;
    _sound.channels = info.channels;
    _sound.bitsPerSample = 16;
    _sound.sampleRate = static_cast<int>(info.sample_rate);
    // the length the stream claims, to reserve for (never trusted past the bytes there are)
    const unsigned claimed = stb_vorbis_stream_length_in_samples(stream);
    // A claim of 64 or more frames per input byte is ignored: 100000 bytes allow a reserve for
    // fewer than 6400000 frames. _expected then stays 0, which turns off the check for a stream
    // that breaks off.
    if (claimed > 0 && claimed < _bytes.size() * 64) {
        _expected = claimed;
        _sound.samples.reserve(static_cast<std::size_t>(claimed) * info.channels * sizeof(short));
    }
    return true;
}

OggVorbisFile::Decoder::Status OggVorbisFile::Decoder::step(std::size_t frames) {
    if (!_stream) {
        if (_ended) {
            return _error.empty() ? Status::Done : Status::Failed;
        }
        _error = "not started";
        return Status::Failed;
    }
    constexpr std::size_t chunk = 4096;
    short buffer[chunk * 2];
    const int channels = _sound.channels;
    std::size_t done = 0;
    while (done < frames) {
        // At most 4096 frames per call keeps the int cast and the buffer in range for any request;
        // 5000 frames go as 4096 and then 904.
        const std::size_t want = std::min(chunk, frames - done);
        const int got = stb_vorbis_get_samples_short_interleaved(streamOf(_stream), channels, buffer,
                                                                 static_cast<int>(want) * channels);
        if (got <= 0) {
            const int failure = stb_vorbis_get_error(streamOf(_stream));
            stb_vorbis_close(streamOf(_stream));
            _stream = nullptr;
            // With the stream gone, later calls answer from _ended and _error alone.
            _ended = true;
            if (_sound.samples.empty()) {
                _error = "no samples";
                return Status::Failed;
            }
            // the end of the stream, or bytes that stop decoding part way: what came before is kept
            // only when the stream says it has ended where it claimed to
            if (failure != VORBIS__no_error && failure != VORBIS_unexpected_eof && _expected &&
                _sound.frameCount() < _expected) {
                _error = "breaks off after " + std::to_string(_sound.frameCount()) + " frames";
                _sound = WavFile::Sound{};
                return Status::Failed;
            }
            return Status::Done;
        }
        // The count returned is per channel: 4096 stereo frames are 4096 * 2 * 2 = 16384 bytes.
        const std::size_t bytes = static_cast<std::size_t>(got) * channels * sizeof(short);
        const std::size_t at = _sound.samples.size();
        _sound.samples.resize(at + bytes);
        std::memcpy(_sound.samples.data() + at, buffer, bytes);
        done += static_cast<std::size_t>(got);
    }
    // Also the answer when the last frames have just been delivered, since the end shows only on a
    // read that returns nothing.
    return Status::More;
}

} // namespace engine

/*
 * Stands in for a real audio engine by logging each request through record() and updating a few
 * fields that mirror what would be sounding. The log is trimmed while the per-kind counters are
 * not, so the two can differ after a long run.
 */
#include "engine/audio/RecordingAudioEngine.h"

#include <algorithm>

namespace engine {

void RecordingAudioEngine::record(Call call) {
    // The kind is the index, and the array is sized from ResumeAll, so that must stay the last
    // kind.
    ++_counts[static_cast<size_t>(call.op)];
    // Dropping the older half at once keeps the cost of each call constant on average.
    if (_calls.size() >= 2 * maxKeptCalls) {
        // At 8192 kept calls the oldest 4096 go, and the push below makes 4097.
        _calls.erase(_calls.begin(), _calls.begin() + static_cast<std::ptrdiff_t>(_calls.size() - maxKeptCalls));
    }
    _calls.push_back(std::move(call));
}

size_t RecordingAudioEngine::getCallCount(Op op) const {
    return _counts[static_cast<size_t>(op)];
}

void RecordingAudioEngine::preloadEffect(const std::string& path) {
    record(Call{Op::PreloadEffect, path});
}

void RecordingAudioEngine::preloadBackgroundMusic(const std::string& path) {
    record(Call{Op::PreloadMusic, path});
}

void RecordingAudioEngine::setEffectsVolume(float volume) {
    Call call{Op::SetEffectsVolume};
    call.volume = volume;
    // The log keeps the volume as asked and the state the clamped one: 1.5 is logged as 1.5 but
    // read back as 1.
    record(call);
    _effectsVolume = std::clamp(volume, 0.0f, 1.0f);
}

void RecordingAudioEngine::setBackgroundMusicVolume(float volume) {
    Call call{Op::SetMusicVolume};
    call.volume = volume;
    record(call);
    _musicVolume = std::clamp(volume, 0.0f, 1.0f);
}

unsigned RecordingAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                          float gain) {
    // Numbering starts at 1, as 0 stands for an effect that did not start.
    const unsigned id = _nextId++;
    record(Call{Op::PlayEffect, path, loop, pitch, pan, gain, 0.0f, id});
    return id;
}

void RecordingAudioEngine::stopEffect(unsigned id) {
    Call call{Op::StopEffect};
    call.id = id;
    record(call);
}

void RecordingAudioEngine::stopAllEffects() {
    record(Call{Op::StopAllEffects});
}

void RecordingAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    Call call{Op::PlayMusic, path};
    call.loop = loop;
    record(call);
    _music = path;
    _musicLoop = loop;
    _paused = false;
}

void RecordingAudioEngine::stopBackgroundMusic() {
    record(Call{Op::StopMusic});
    _music.clear();
    _paused = false;
}

void RecordingAudioEngine::pauseBackgroundMusic() {
    record(Call{Op::PauseMusic});
    // Without music the call is logged but the state stays as it is.
    if (!_music.empty()) {
        _paused = true;
    }
}

void RecordingAudioEngine::resumeBackgroundMusic() {
    record(Call{Op::ResumeMusic});
    _paused = false;
}

void RecordingAudioEngine::pauseAll() {
    // Logged before the base runs, because the base calls pauseBackgroundMusic() here: with music
    // playing the log reads PauseAll, PauseMusic, and a repeated call adds PauseAll alone.
    record(Call{Op::PauseAll});
    AudioEngine::pauseAll();
}

void RecordingAudioEngine::resumeAll() {
    record(Call{Op::ResumeAll});
    AudioEngine::resumeAll();
}

// Searches the kept calls only, so it may return fewer than getCallCount() reports.
std::vector<RecordingAudioEngine::Call> RecordingAudioEngine::getCalls(Op op) const {
    std::vector<Call> out;
    std::copy_if(_calls.begin(), _calls.end(), std::back_inserter(out),
                 [op](const Call& c) { return c.op == op; });
    return out;
}

std::vector<std::string> RecordingAudioEngine::getPlayedEffects() const {
    std::vector<std::string> out;
    for (const Call& c : _calls) {
        if (c.op == Op::PlayEffect) {
            out.push_back(c.path);
        }
    }
    return out;
}

// Assigning a fresh object also resets the counts, the volumes, the base's pause flags and the
// effect ids, which start at 1 again.
void RecordingAudioEngine::clear() {
    *this = RecordingAudioEngine{};
}

} // namespace engine

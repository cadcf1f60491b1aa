/*
 * Takes a run through recording or playback, one session at a time. `startRecording` or
 * `startReplay` only arms the mode; `gameStarting` then notes the director's frame as the base,
 * reseeds the generators and starts capture or playback. Replay files count steps from that base,
 * so it is added when playing and subtracted in `finishRecording`.
 */
#include "src/app/ReplaySession.h"

#include "engine/base/Random.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "src/data/Config.h"
#include "src/data/TimelineLoader.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The game reads the setting brought into its range, so that is what the run depends on.
int effectiveSwipe() {
    return engine::Settings::getInstance()->getIntegerForKey("swipe", 0, 0, 2);
}

// Padded to 16 digits, like the fingerprint `Replay::describe` prints, so the two can be compared
// as text.
std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

ReplaySession* ReplaySession::getInstance() {
    // Never deleted, so the pointer stays valid until the process ends.
    static ReplaySession* instance = new ReplaySession();
    return instance;
}

// The director is released according to the old mode, so that happens before the mode is cleared.
// A playback callback left scheduled could end a later run.
void ReplaySession::reset() {
    engine::Director* director = engine::Director::getInstance();
    if (_mode == Mode::Play) {
        director->stopPlayback();
        director->getScheduler()->unscheduleUpdate(this);
    } else if (_mode == Mode::Record) {
        director->stopRecording();
    }
    _mode = Mode::Off;
    _path.clear();
    _replay = Replay{};
    _started = false;
    _base = 0;
}

uint64_t ReplaySession::levelFileFingerprint() {
    const std::vector<uint8_t> bytes =
        engine::FileUtils::getInstance()->getDataFromFile(TimelineLoader::fileName, TimelineLoader::maxFileSize);
    // An empty read gives 0 instead of the hash of no bytes.
    return bytes.empty() ? 0 : Replay::fingerprint(bytes);
}

// Only what the caller chose is stored now; the remaining start values are taken in
// `gameStarting`.
void ReplaySession::startRecording(const std::string& path, uint32_t seed, int level, int ship) {
    reset();
    _mode = Mode::Record;
    _path = path;
    _replay.seed = seed;
    _replay.level = level;
    _replay.ship = ship;
}

bool ReplaySession::startReplay(const std::string& path, std::string& error) {
    Replay replay;
    // Read into a local before `reset`, so a file that fails leaves the current session as it was.
    if (!Replay::read(path, replay, error)) {
        return false;
    }
    reset();
    _mode = Mode::Play;
    _path = path;
    _replay = std::move(replay);
    // Nothing live counts in a replay, not even before the game.
    engine::Director::getInstance()->startPlayback(engine::InputLog{});
    return true;
}

// Compares only in `Play` mode, so it is meaningful after `startReplay`; otherwise it returns
// true.
bool ReplaySession::checkAssets(std::string& error) const {
    const uint64_t here = levelFileFingerprint();
    if (_mode == Mode::Play && here != _replay.assetFingerprint) {
        error = _path + " was recorded on level file " + hex(_replay.assetFingerprint) +
                ", these assets have " + hex(here);
        return false;
    }
    return true;
}

uint64_t ReplaySession::getGameSteps() const {
    const uint64_t frames = engine::Director::getInstance()->getTotalFrames();
    // The comparison keeps the unsigned subtraction from wrapping. With base 200 and frame 350 the
    // result is 150.
    return _started && frames >= _base ? frames - _base : 0;
}

void ReplaySession::gameStarting() {
    if (_mode == Mode::Off || _started) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    _started = true;
    _base = director->getTotalFrames();
    engine::Random::shared().seed(_replay.seed);
    std::srand(_replay.seed);

    if (_mode == Mode::Record) {
        _replay.swipe = effectiveSwipe();
        _replay.starBalance = Config::getInstance()->getSrats();
        _replay.assetFingerprint = levelFileFingerprint();
        director->startRecording();
        return;
    }

    engine::Settings::getInstance()->setIntegerForKey("swipe", _replay.swipe);
    const int16_t stars = Config::getInstance()->getSrats();
    if (stars != _replay.starBalance) {
        // `updateX` is handed the difference, not the balance: 30 held and 50 recorded gives 20.
        Config::getInstance()->updateX(static_cast<int16_t>(_replay.starBalance - stars));
    }
    // Works on a copy, so `_replay` keeps its steps relative to the game. With base 200, an input
    // at step 10 is played at frame 210.
    std::vector<engine::InputRecord> shifted = _replay.input.getRecords();
    for (auto& r : shifted) {
        r.step += _base;
    }
    // Takes over from the empty playback that `startReplay` began.
    director->startPlayback(engine::InputLog(std::move(shifted)));
    // The replay ends where the recorded run ended.
    director->getScheduler()->scheduleUpdate(this, engine::Scheduler::systemPriority, false, [this](float) {
        // For 300 steps this holds once 299 are counted. Adding 1 on the left, not subtracting it
        // on the right, also avoids wrapping when `steps` is 0.
        if (getGameSteps() + 1 >= _replay.steps) {
            engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
            engine::Director::getInstance()->end();
        }
    });
}

// Does nothing and succeeds outside `Record` mode, so it can be called at the end of any run.
bool ReplaySession::finishRecording(std::string& error) {
    if (_mode != Mode::Record) {
        return true;
    }
    engine::Director* director = engine::Director::getInstance();
    if (!_started) {
        error = "the run ended before a game started: nothing to record in " + _path;
        return false;
    }
    director->stopRecording();
    _replay.steps = getGameSteps();
    std::vector<engine::InputRecord> records = director->getRecordedInput().getRecords();
    for (auto& r : records) {
        // Capture began after the base was taken, so the steps become relative to the game,
        // undoing the shift `gameStarting` applies for playback.
        r.step -= _base;
    }
    _replay.input = engine::InputLog(std::move(records));
    return _replay.write(_path, error);
}

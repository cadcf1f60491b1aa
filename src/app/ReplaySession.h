#pragma once

#include "src/app/Replay.h"

#include <cstdint>
#include <string>

/// Records the game part of a run into a replay file, or plays one back.
///
/// Both start when the game scene is about to be made (gameStarting): the boot before it lasts
/// as long as the data folder and the game services make it, so steps are counted from there, and
/// the random generators are seeded again with the run's seed at that moment, so the game draws
/// the same numbers whatever the boot did. A replay applies the recorded "swipe" setting and star
/// balance at the same moment and ignores live input from its start to its end.
class ReplaySession {
public:
    enum class Mode { Off, Record, Play };

    static ReplaySession* getInstance();

    /// The run writes `path` at its end (finishRecording).
    void startRecording(const std::string& path, uint32_t seed, int level, int ship);
    /// Reads the replay; false with a reason (the file's own errors, with its name). From now on
    /// live input is ignored.
    bool startReplay(const std::string& path, std::string& error);
    /// False with a reason when the level file of the asset root is not the one the replay was made on.
    bool checkAssets(std::string& error) const;

    Mode getMode() const { return _mode; }
    const Replay& getReplay() const { return _replay; }

    /// Called just before the game scene is made; only the first call counts.
    void gameStarting();
    bool hasGameStarted() const { return _started; }
    /// Fixed steps since gameStarting (0 before).
    uint64_t getGameSteps() const;

    /// Writes the recording atomically: the game's input and its length in steps. False with a
    /// reason when the game never started or the file cannot be written.
    bool finishRecording(std::string& error);

    /// FNV-1a of the asset root's level file (0 when it cannot be read).
    static uint64_t levelFileFingerprint();

    /// Back to off, for tests.
    void reset();

private:
    ReplaySession() = default;

    Mode _mode = Mode::Off;
    std::string _path;
    Replay _replay;
    bool _started = false;
    uint64_t _base = 0;
};

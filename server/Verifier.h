#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

/// Limits of one verification (a child process).
struct VerifierLimits {
    int cpuSeconds = 10;
    int64_t addressSpaceBytes = 512ll << 20;
    int64_t fileSizeBytes = 8ll << 20;
    int wallSeconds = 30;
};

/// What the game computed when it replayed a run.
struct VerifiedRun {
    enum class Outcome { Finished, NotFinished, Limits, Failed };
    Outcome outcome = Outcome::Failed;
    std::string message;
    int level = -1;
    int ship = -1;
    int64_t finalScore = 0;
    int stars = 0;
    bool continued = false;
    std::vector<std::string> achievements;
};

/// Replays `replayBytes` (an uncompressed replay file) with the game executable `game`, headless,
/// on the asset root `assets`, in a child process under `limits`, and reads its report.
VerifiedRun replayInChild(const std::string& game, const std::string& assets, const std::vector<uint8_t>& replayBytes,
                          const VerifierLimits& limits);

} // namespace server

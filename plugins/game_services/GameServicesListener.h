#pragma once

#include "plugins/game_services/SavedGame.h"

#include <cstdint>
#include <string>

namespace plugins {

/// Receives the outcome of the game service's asynchronous operations, always on the engine's
/// main thread. Every callback does nothing unless overridden.
class GameServicesListener {
public:
    /// Values of onConnectionStatusChanged.
    static constexpr int statusConnected = 1000;
    static constexpr int statusDisconnected = 1001;
    static constexpr int statusConnectionError = 1002;

    virtual ~GameServicesListener() = default;

    virtual void onConnectionStatusChanged(int status) {}
    /// A score reached the leaderboard; the flags tell whether it beats every earlier score of
    /// the player overall, within the last seven days and within the last day.
    virtual void onScoreSubmitted(const std::string& leaderboard, int64_t score, bool isBestEver,
                                  bool isBestOfWeek, bool isBestOfDay) {}
    virtual void onOwnScoreReceived(const std::string& leaderboard, int timeSpan, int collection,
                                    int64_t score) {}
    virtual void onIncrementalAchievementUnlocked(const std::string& achievement) {}
    virtual void onIncrementalAchievementStep(const std::string& achievement, double step) {}
    /// `newlyUnlocked` is false when the achievement had been unlocked before.
    virtual void onAchievementUnlocked(const std::string& achievement, bool newlyUnlocked) {}
    /// An empty error text means success.
    virtual void onGameSaved(bool success, const std::string& error) {}
    /// `game` is null when nothing was loaded: no saved game of that name (empty error) or a
    /// failure (error text). The saved game lives only for the duration of the call.
    virtual void onGameLoaded(const SavedGame* game, const std::string& error) {}
    /// A save found the cloud copy changed by another device since this one last read or wrote
    /// it. Nothing was written; resolveSavedGameConflict takes the player's choice.
    virtual void onSavedGameConflict(const SavedGame& thisDevice, const SavedGame& cloud) {}
};

} // namespace plugins

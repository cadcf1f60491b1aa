#pragma once

#include "plugins/game_services/RunTicket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

class GameServicesListener;

/// One implementation of the game service (the local one ships; a phone service would be
/// another). Requests return at once; their outcome reaches the listener later.
class GameServicesBackend {
public:
    virtual ~GameServicesBackend() = default;

    virtual void setGDPR(bool enabled) = 0;
    virtual bool init() = 0;
    virtual void setListener(GameServicesListener* listener) = 0;
    virtual GameServicesListener* getListener() const = 0;

    virtual void signIn(bool interactive) = 0;
    virtual void signOut() = 0;
    virtual bool isSignedIn() const = 0;

    virtual void submitScore(const std::string& leaderboard, int64_t score) = 0;
    virtual void showLeaderboard(const std::string& leaderboard) = 0;
    virtual void unlockAchievement(const std::string& achievement) = 0;
    virtual void showAchievements() = 0;

    virtual void saveGame(const std::string& name, const uint8_t* bytes, size_t size) = 0;
    virtual void loadGame(const std::string& name) = 0;

    // Ranked runs, on a service that verifies them (the others keep these defaults: no ticket,
    // so every run is played on the game's own seed and nothing is submitted).
    /// Asks for tickets for every ship of `level`, to be taken when the game starts.
    virtual void requestRunTickets(int level, int swipe) {}
    /// Waits, in real time and handling the answers meanwhile, until the tickets asked for have come
    /// or cannot come, at most `maxSeconds`: for a run that plays faster than real time and would
    /// start before they are here. True when a ticket is held.
    virtual bool awaitRunTickets(double maxSeconds) { return false; }
    /// The ticket asked for that level and ship, once, while it is valid.
    virtual std::optional<RunTicket> takeRunTicket(int level, int ship) { return std::nullopt; }
    /// The run played on `ticket`: its final score and its replay file. The verdict arrives as
    /// onScoreSubmitted (and onAchievementUnlocked) when the service accepts it.
    virtual void submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay,
                           double gameSeconds) {}
    // Moving an account between devices, on a service whose accounts can move (the others keep
    // these defaults: nothing to link).
    virtual bool hasLinkCodes() const { return false; }
    /// A code that moves the signed-in account to another device: `done(code, "")` or
    /// `done("", error)`, on the main thread.
    virtual void requestLinkCode(std::function<void(const std::string& code, const std::string& error)> done) {
        done("", "this service links no devices");
    }
    /// Signs in with the account of the device that made `code`, in place of this device's own;
    /// answered as onConnectionStatusChanged (connected, or a connection error).
    virtual void linkWithCode(const std::string& code) {}
    /// Answers onSavedGameConflict: keep this device's copy (written over the cloud's, which the
    /// service keeps as an older version) or take the cloud's (delivered as onGameLoaded).
    virtual void resolveSavedGameConflict(const std::string& name, bool keepThisDevice) {}
};

} // namespace plugins

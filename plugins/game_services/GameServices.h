#pragma once

#include <cstddef>
#include <cstdint>
#include "plugins/game_services/RunTicket.h"

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

class GameServicesBackend;
class GameServicesListener;
class LocalGameServices;

/// The game service as the game calls it: sign-in, leaderboard, achievements and cloud saved
/// games. Every request returns at once and its outcome arrives later on the listener, on the
/// main thread. The backend is the local one unless another is installed.
class GameServices {
public:
    static void setGDPR(bool enabled);
    /// Reads the stored account and settings; requests made before it initialise on demand.
    static bool init();
    /// Not owned; null silences the callbacks (requests still take effect).
    static void setListener(GameServicesListener* listener);
    static GameServicesListener* getListener();

    /// `interactive` lets the service ask the player; without it only a remembered account
    /// signs in.
    static void signIn(bool interactive);
    static void signOut();
    static bool isSignedIn();

    static void submitScore(const std::string& leaderboard, int64_t score);
    static void showLeaderboard(const std::string& leaderboard);
    static void unlockAchievement(const std::string& achievement);
    static void showAchievements();

    /// Stores a copy of `size` bytes as the saved game `name`.
    static void saveGame(const std::string& name, const uint8_t* bytes, size_t size);
    static void loadGame(const std::string& name);
    static void resolveSavedGameConflict(const std::string& name, bool keepThisDevice);

    /// Ranked runs (see GameServicesBackend): tickets asked before a level, a run handed in after it.
    static void requestRunTickets(int level, int swipe);
    static bool awaitRunTickets(double maxSeconds);
    static bool hasLinkCodes();
    static void requestLinkCode(std::function<void(const std::string& code, const std::string& error)> done);
    static void linkWithCode(const std::string& code);
    static std::optional<RunTicket> takeRunTicket(int level, int ship);
    static void submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay, double gameSeconds);

    static GameServicesBackend& backend();
    /// The shipped local backend, created on first use (tests tune its latency and faults).
    static LocalGameServices& local();
    /// Replaces the backend; null goes back to the local one.
    static void setBackend(std::unique_ptr<GameServicesBackend> backend);
};

} // namespace plugins

#pragma once

#include "plugins/game_services/GameServicesListener.h"

#include <cstdint>
#include <string>
#include <vector>

/// Turns the game service's answers into the game's custom events ("EventConnectionSignedIn",
/// "EventGameLoadOk", ...), dispatched synchronously on the main thread, and applies the two
/// answers that change the progress: a loaded saved game replaces it, a sign-out resets it (keeping
/// it aside first, see Config::resetForSignOut). A load, a load that finds no saved game and a
/// successful save end the guard a sign-out puts on the cloud copy.
class PlayServicesListener : public plugins::GameServicesListener {
public:
    static constexpr const char* eventSignedIn = "EventConnectionSignedIn";
    static constexpr const char* eventSignedOut = "EventConnectionSignedOut";
    static constexpr const char* eventConnectionError = "EventConnectionError";
    static constexpr const char* eventLoadOk = "EventGameLoadOk";
    static constexpr const char* eventLoadFailed = "EventGameLoadFailed";
    static constexpr const char* eventSaveOk = "EventGameSaveOk";
    static constexpr const char* eventSaveFailed = "EventGameSaveFailed";
    /// A save met a cloud copy another device changed: the choice waits (resolveSaveConflict).
    static constexpr const char* eventSaveConflict = "EventGameSaveConflict";
    /// The copy a conflict's choice did not keep, beside the progress file (".2", ".3"... after the first).
    static constexpr const char* cloudCopySuffix = ".cloud";
    static constexpr const char* deviceCopySuffix = ".this-device";
    static constexpr const char* beatTheScoreAchievement = "achievement_beat_the_score";
    static constexpr int64_t beatTheScoreThreshold = 100000;

    /// Created on first use, never destroyed. Creating it points Config's signed-in question at
    /// the game service.
    static PlayServicesListener* getInstance();

    /// The player's sign-out, done on this device at once whatever the service answers: the service
    /// is asked to sign out, the device counts as signed out from then on, "EventConnectionSignedOut"
    /// is dispatched and the progress reset as on a disconnected answer. That answer, when it comes,
    /// changes nothing more; a connected answer ends the device's sign-out. A reset that cannot keep
    /// the progress aside (Config::resetForSignOut) resets nothing and says so in the toast
    /// "signout_progress_kept": the progress is still the previous player's.
    void signOut();

    void onConnectionStatusChanged(int status) override;
    void onScoreSubmitted(const std::string& leaderboard, int64_t score, bool isBestEver, bool isBestOfWeek,
                          bool isBestOfDay) override;
    /// A failed save marks the progress unsaved to the cloud again before the event goes out.
    void onGameSaved(bool success, const std::string& error) override;
    /// Bytes that do not form a valid progress image are refused like a failed load.
    void onGameLoaded(const plugins::SavedGame* game, const std::string& error) override;
    /// Holds the cloud's copy for the player's choice and dispatches eventSaveConflict.
    void onSavedGameConflict(const plugins::SavedGame& thisDevice, const plugins::SavedGame& cloud) override;
    bool hasSaveConflict() const { return !conflictCloud.empty(); }
    /// The player's choice: the copy not kept is first kept beside the progress file (the cloud's
    /// as "localisation.xls.cloud", this device's as "localisation.xls.this-device", written
    /// atomically and read back); then the service is told. Keeping this device's ends as a save,
    /// taking the cloud's as a load (their events). False, and nothing changes, when the copy
    /// could not be kept or no conflict waits.
    bool resolveSaveConflict(bool keepThisDevice);

    /// Makes Config::isSignedIn ask the game service (Config::reopen forgets it).
    static void installSignedInQuery();
    /// gameLoaded and the device's sign-out back to false, the signed-in question installed again
    /// (after Config::reopen).
    void reset();

    /// A saved game has been loaded successfully in this run; never cleared.
    bool gameLoaded = false;

private:
    PlayServicesListener();
    void applySignOut();

    /// Signed out on this device by signOut(), until a connected answer.
    bool signedOutOnDevice = false;

    std::string conflictName;
    std::vector<uint8_t> conflictCloud;
};

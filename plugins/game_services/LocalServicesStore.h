#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace plugins {

/// What the local game service remembers, in one folder: the account ("account.json"), the
/// leaderboards with their score history ("leaderboards.json"), the unlocked achievements
/// ("achievements.json") and one file per saved game ("saves/<name>.sav"). Every file is written
/// atomically. A file that cannot be parsed, nests too deep or is too large is kept aside as
/// "<file>.corrupt" (".corrupt.2"... when taken) and read as empty; one holding entries of a wrong
/// type is kept aside too, and the entries that were understood are carried on. A file that exists
/// but cannot be read is left as it is and never written over for the rest of the session.
class LocalServicesStore {
public:
    static constexpr int64_t secondsPerDay = 24 * 60 * 60;
    static constexpr int64_t secondsPerWeek = 7 * secondsPerDay;

    struct ScoreEntry {
        int64_t score = 0;
        int64_t time = 0;
    };
    /// The best score ever, and every score of the last seven days (older ones are dropped).
    struct Leaderboard {
        bool hasBest = false;
        int64_t best = 0;
        int64_t bestTime = 0;
        std::vector<ScoreEntry> recent;
    };
    struct ScoreFlags {
        bool bestEver = false;
        bool bestOfWeek = false;
        bool bestOfDay = false;
    };
    enum class LoadResult { Found, Missing, Failed };
    /// Size caps, checked before reading: an account is one flag and a saved game is a progress
    /// image; a week of scores and the achievements stay far below a few megabytes.
    static constexpr size_t maxAccountSize = 64 * 1024;
    static constexpr size_t maxListSize = 4u << 20;
    static constexpr size_t maxSavedGameSize = 1u << 20;

    /// Creates the folder when missing and reads what it holds; false (with getOpenError())
    /// when it cannot be created or opened. Stale temporary files of interrupted writes are removed.
    bool open(const std::string& folder);
    bool isOpen() const { return opened; }
    const std::string& getOpenError() const { return openError; }
    const std::string& getFolder() const { return folder; }

    bool isSignedIn() const { return signedIn; }
    /// False when the account file could not be written (the state still changes in memory).
    bool setSignedIn(bool value);

    /// Adds a score at `now` (seconds) and tells whether it beats every earlier score overall, in
    /// the last week and in the last day.
    ScoreFlags recordScore(const std::string& leaderboard, int64_t score, int64_t now);
    const std::map<std::string, Leaderboard>& getLeaderboards() const { return leaderboards; }

    /// True when the achievement was not unlocked before.
    bool unlockAchievement(const std::string& achievement, int64_t now);
    /// Achievement name -> time of unlocking.
    const std::map<std::string, int64_t>& getAchievements() const { return achievements; }

    /// Names are 1 to 64 characters of letters, digits, '_' and '-', so a saved game can never
    /// name a file outside the saves folder.
    static bool isValidSavedGameName(const std::string& name);
    bool writeSavedGame(const std::string& name, const std::vector<uint8_t>& bytes);
    LoadResult readSavedGame(const std::string& name, std::vector<uint8_t>& bytes) const;

private:
    std::string path(const std::string& file) const { return folder + file; }
    bool readJson(const std::string& file, size_t maxBytes, rapidjson::Document& doc);
    void keepAside(const std::string& file, const std::string& reason);
    bool write(const std::string& file, const std::string& text);
    void loadAccount();
    void loadLeaderboards();
    void loadAchievements();
    bool writeAccount();
    bool writeLeaderboards();
    bool writeAchievements();

    std::string folder;
    bool opened = false;
    std::string openError;
    /// Files that could not be read (or kept aside) this session: never written.
    std::set<std::string> blocked;
    bool signedIn = false;
    std::map<std::string, Leaderboard> leaderboards;
    std::map<std::string, int64_t> achievements;
};

} // namespace plugins

#pragma once

#include "plugins/game_services/SealedJsonFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugins {

/// What the online game service has not acknowledged yet, kept in the data folder so that it
/// survives an offline session, a crash or a restart: recorded runs, saved games, achievement
/// unlocks and the ends of signed-out tokens. Every change is written atomically (SealedJsonFile)
/// before it is relied on; a damaged file is kept aside whole and the outbox starts empty.
///
/// Each entry carries the token it is sent with, so a run recorded before a sign-out still
/// reaches its player. Entries are retried with exponential back-off and jitter until the
/// service acknowledges them or refuses them for good.
class ServicesOutbox {
public:
    static constexpr const char* fileName = "outbox.json";
    static constexpr std::size_t maxFileSize = 16u << 20;
    /// An outbox this full takes nothing new: a run's replay is a few kilobytes, a day of play
    /// makes far fewer entries.
    static constexpr std::size_t maxEntries = 500;
    /// Back-off: the n-th retry waits a random time between half and all of min(cap, base * 2^n).
    static constexpr double backoffBase = 2.0;
    static constexpr double backoffCap = 300.0;

    enum class Kind { Run, Save, Unlock, SignOut };

    struct Entry {
        /// Unique in the outbox: the run id, "save:<name>", "unlock:<id>", "signout:<n>".
        std::string id;
        Kind kind = Kind::Run;
        std::string token;
        int attempts = 0;
        /// Wall-clock seconds: not tried before then.
        double nextAt = 0.0;

        // Run: submitted with its ticket, then its verdict is fetched.
        std::string ticket;
        int64_t score = 0;
        /// Base64 of the compressed replay.
        std::string replay;
        /// The service refuses a run sooner after its ticket than the run's game time.
        double notBefore = 0.0;
        /// The ticket's end: the run cannot be submitted after it.
        double expiresAt = 0.0;
        bool awaitingVerdict = false;

        // Save: the progress bytes (base64) written over the cloud version `ifMatch` (0: over no copy).
        std::string name;
        std::string data;
        int64_t ifMatch = 0;
        /// The cloud moved on: the service's copy waits for the player's choice.
        bool conflict = false;
        int64_t cloudVersion = 0;
        std::string cloudData;

        // Unlock.
        std::string achievement;

        bool operator==(const Entry&) const = default;
    };

    /// Reads `folder`/outbox.json. A damaged file is kept aside and reported; false only when a
    /// file exists that cannot be read (nothing is written over it this session).
    bool open(const std::string& folder);
    /// Where a damaged file was kept this session, "" when none was.
    const std::string& getKeptAside() const { return keptAside; }

    const std::vector<Entry>& getEntries() const { return entries; }
    const Entry* find(const std::string& id) const;
    bool empty() const { return entries.empty(); }
    /// The file exists but could not be read: nothing is written over it this session.
    bool isBlocked() const { return file.isBlocked(); }

    /// Adds `entry`, or replaces the entry of the same id; false when the outbox is full or the
    /// file could not be written (the entry is then held in memory for this session).
    bool put(Entry entry);
    /// False when no such entry.
    bool remove(const std::string& id);
    /// A failed attempt: the entry waits its back-off (or `retryAfter` seconds when the service
    /// named a wait, whichever is longer). `random01` in [0, 1) picks the jitter.
    void retryLater(const std::string& id, double now, double random01, double retryAfter = 0.0);
    /// Every waiting entry is tried again now: the service has answered something.
    void retryAllNow(double now);

    /// The first entry due at `now`, in the order entries were added; an end of a token waits
    /// for every earlier entry sent with that token. Null when none is due.
    const Entry* nextDue(double now) const;

    static double backoff(int attempts, double random01);

    /// The outbox as JSON, and back: false with a reason for anything but a well-formed outbox.
    static std::string toJson(const std::vector<Entry>& entries);
    static bool fromJson(const rapidjson::Document& doc, std::vector<Entry>& out, std::string& reason);

private:
    bool persist();

    SealedJsonFile file;
    std::vector<Entry> entries;
    std::string keptAside;
};

} // namespace plugins

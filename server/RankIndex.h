#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

/// One board entry. Boards order by score, higher first, then by who reached it first (`at`), then
/// by player id, so every entry has one rank.
struct RankEntry {
    std::string player;
    int64_t score = 0;
    int64_t at = 0;
};

/// The rank index cannot be reached: the request gets 503.
class RankUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a leaderboard read shows: the size, the top, the player's own entry and those around it.
struct BoardView {
    int64_t players = 0;
    std::vector<RankEntry> top;
    /// The player's 0-based rank and entry, if on the board.
    std::optional<std::pair<int64_t, RankEntry>> mine;
    /// Entries from 0-based rank `aroundFirst` on: up to `around` on each side of the player.
    int64_t aroundFirst = 0;
    std::vector<RankEntry> around;
};

/// Loads a whole board from the record of truth (used when an index does not hold it yet).
using BoardLoader = std::function<std::vector<RankEntry>()>;

/// The rank index: a copy of the boards kept for quick ranks. The record of truth (the database)
/// holds every entry; an index can always be built again from it.
class RankIndex {
public:
    virtual ~RankIndex() = default;

    /// Sets an entry when it is higher than the one held (entries only ever rise), for a board the
    /// index holds; a board it does not hold yet is loaded whole on its first read.
    virtual void raise(const std::string& board, const RankEntry& entry) = 0;

    /// The number of entries; loads the board first when needed.
    virtual int64_t size(const std::string& board, const BoardLoader& load) = 0;
    /// Entries of ranks [first, first + count) (rank 1 is index 0).
    virtual std::vector<RankEntry> range(const std::string& board, int64_t first, int64_t count,
                                         const BoardLoader& load) = 0;
    /// The player's 0-based rank and entry, if on the board.
    virtual std::optional<std::pair<int64_t, RankEntry>> find(const std::string& board, const std::string& player,
                                                              const BoardLoader& load) = 0;
    /// One leaderboard read: the size, ranks [0, top), and for `player` (empty: nobody) its entry
    /// and `around` entries on each side of it. The Redis index answers it in one round trip.
    virtual BoardView view(const std::string& board, int64_t top, const std::string& player, int64_t around,
                           const BoardLoader& load);
    /// Drops everything held, so that every board is read again from the record of truth.
    virtual void clear() = 0;
};

/// In the server's own memory: for a single server process (SQLite, or one node on PostgreSQL).
std::unique_ptr<RankIndex> makeMemoryRankIndex();

/// Redis sorted sets at `address` (redis://host:port[/db]), on a pool of `connections`; null with a
/// reason when unusable.
std::unique_ptr<RankIndex> makeRedisRankIndex(const std::string& address, int connections, std::string& error);

} // namespace server

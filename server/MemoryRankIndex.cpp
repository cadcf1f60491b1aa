/*
 * Keeps leaderboards in memory to answer places, ranges and a player's own rank without sorting. A
 * board is filled by its loader when first read, and raise() then updates it in place. Both paths
 * go through put(), which keeps one entry per player. The public methods of the memory index take
 * one mutex, while view() builds its answer from several of those calls.
 */
#include "server/RankIndex.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace server {

BoardView RankIndex::view(const std::string& board, int64_t top, const std::string& player, int64_t around,
                          const BoardLoader& load) {
    BoardView v;
    v.players = size(board, load);
    v.top = range(board, 0, top, load);
    if (!player.empty()) {
        v.mine = find(board, player, load);
    }
    if (v.mine && around > 0) {
        // Places count from 0. Place 10 with around 3 gives first 7 and count 7, places 7 to 13;
        // place 2 with around 5 is cut to first 0 and count 8.
        v.aroundFirst = std::max<int64_t>(0, v.mine->first - around);
        v.around = range(board, v.aroundFirst, v.mine->first + around + 1 - v.aroundFirst, load);
    }
    return v;
}

namespace {

// (-score, at, player): the board's order as the tree's.
using Key = std::tuple<int64_t, int64_t, std::string>;
using OrderTree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

// Two views of the same entries: `order` gives places, `byPlayer` gives a player's exact key in
// it. put() must change both together, or find() would look up a key the tree no longer holds.
struct Board {
    OrderTree order;
    std::unordered_map<std::string, Key> byPlayer;
};

class MemoryRankIndex final : public RankIndex {
public:
    void raise(const std::string& board, const RankEntry& e) override {
        std::lock_guard lock(_mutex);
        auto it = _boards.find(board);
        if (it == _boards.end()) {
            return; // read whole from the database when first asked for
        }
        put(it->second, e);
    }

    int64_t size(const std::string& board, const BoardLoader& load) override {
        std::lock_guard lock(_mutex);
        return static_cast<int64_t>(get(board, load).order.size());
    }

    std::vector<RankEntry> range(const std::string& board, int64_t first, int64_t count,
                                 const BoardLoader& load) override {
        std::lock_guard lock(_mutex);
        Board& b = get(board, load);
        std::vector<RankEntry> out;
        // A start before the top shortens the range: first -2 with count 5 becomes first 0 with
        // count 3.
        if (first < 0) {
            count += first;
            first = 0;
        }
        if (count <= 0 || first >= static_cast<int64_t>(b.order.size())) {
            return out;
        }
        auto it = b.order.find_by_order(static_cast<std::size_t>(first));
        for (int64_t i = 0; i < count && it != b.order.end(); ++i, ++it) {
            out.push_back({std::get<2>(*it), -std::get<0>(*it), std::get<1>(*it)});
        }
        return out;
    }

    std::optional<std::pair<int64_t, RankEntry>> find(const std::string& board, const std::string& player,
                                                      const BoardLoader& load) override {
        std::lock_guard lock(_mutex);
        Board& b = get(board, load);
        auto it = b.byPlayer.find(player);
        if (it == b.byPlayer.end()) {
            return std::nullopt;
        }
        // order_of_key counts the keys sorted before this one, which is the place from 0: the
        // leader gets 0.
        const Key& k = it->second;
        return std::make_pair(static_cast<int64_t>(b.order.order_of_key(k)),
                              RankEntry{player, -std::get<0>(k), std::get<1>(k)});
    }

    void clear() override {
        std::lock_guard lock(_mutex);
        _boards.clear();
    }

private:
    static void put(Board& b, const RankEntry& e) {
        auto it = b.byPlayer.find(e.player);
        if (it != b.byPlayer.end()) {
            // An equal score changes nothing, so the player keeps the earlier `at` that breaks
            // ties.
            if (-std::get<0>(it->second) >= e.score) {
                return;
            }
            // The old key goes first; otherwise the player would stand in the tree twice.
            b.order.erase(it->second);
        }
        Key k{-e.score, e.at, e.player};
        b.order.insert(k);
        b.byPlayer[e.player] = std::move(k);
    }

    // Call with _mutex held; the reference is good until the boards are cleared. `load` also runs
    // under that lock, so it must not call back into this index.
    Board& get(const std::string& board, const BoardLoader& load) {
        auto it = _boards.find(board);
        if (it != _boards.end()) {
            return it->second;
        }
        // Filled aside, so a loader that throws leaves no half-read board behind.
        Board b;
        for (const RankEntry& e : load()) {
            put(b, e);
        }
        // Old periods are never asked for again; a bounded set of boards stays in memory.
        if (_boards.size() > 64) {
            // Cleared before the new board goes in, so the reference returned below stays valid; a
            // dropped board is loaded again when next read.
            _boards.clear();
        }
        return _boards.emplace(board, std::move(b)).first->second;
    }

    std::mutex _mutex;
    std::map<std::string, Board> _boards;
};

} // namespace

std::unique_ptr<RankIndex> makeMemoryRankIndex() {
    return std::make_unique<MemoryRankIndex>();
}

} // namespace server

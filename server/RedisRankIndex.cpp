#include "server/Redis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace server {

namespace {

// A board is a sorted set of members "<2^40 - at, 13 digits>:<player>" by score, and a hash from
// player to member. In reverse order (highest first) equal scores come by reverse member order,
// so the earlier `at` ranks first. "loaded" marks a board read whole from the record of truth: a
// board without it (a fresh or restarted Redis) is loaded again on its next read.
//
// KEYS: set, hash, loaded. ARGV: need_loaded (1/0), then triples player, score, member.
const char* raiseScript = R"LUA(
if ARGV[1] == '1' and redis.call('EXISTS', KEYS[3]) == 0 then return 0 end
for i = 2, #ARGV, 3 do
  local old = redis.call('HGET', KEYS[2], ARGV[i])
  local put = true
  if old then
    local s = tonumber(redis.call('ZSCORE', KEYS[1], old))
    if s and s >= tonumber(ARGV[i + 1]) then put = false else redis.call('ZREM', KEYS[1], old) end
  end
  if put then
    redis.call('ZADD', KEYS[1], ARGV[i + 1], ARGV[i + 2])
    redis.call('HSET', KEYS[2], ARGV[i], ARGV[i + 2])
  end
end
return 1
)LUA";

// One leaderboard read in one round trip. KEYS: set, hash, loaded. ARGV: top, player ('' for
// nobody), around. Nil when the board is not loaded; else {size, top, rank (-1: not on the board),
// member, score, around}.
const char* viewScript = R"LUA(
if redis.call('EXISTS', KEYS[3]) == 0 then return false end
local top = tonumber(ARGV[1])
local first = {}
if top > 0 then first = redis.call('ZREVRANGE', KEYS[1], 0, top - 1, 'WITHSCORES') end
local rank, member, score, near = -1, '', '', {}
if ARGV[2] ~= '' then
  local m = redis.call('HGET', KEYS[2], ARGV[2])
  if m then
    local r = redis.call('ZREVRANK', KEYS[1], m)
    local sc = redis.call('ZSCORE', KEYS[1], m)
    if r and sc then
      rank, member, score = r, m, sc
      local n = tonumber(ARGV[3])
      if n > 0 then near = redis.call('ZREVRANGE', KEYS[1], math.max(0, r - n), r + n, 'WITHSCORES') end
    end
  end
end
return {redis.call('ZCARD', KEYS[1]), first, rank, member, score, near}
)LUA";

constexpr int64_t atBase = int64_t{1} << 40;

std::string memberOf(const RankEntry& e) {
    char at[24];
    std::snprintf(at, sizeof at, "%013lld", static_cast<long long>(atBase - e.at));
    return std::string(at) + ":" + e.player;
}

RankEntry entryOf(const std::string& member, int64_t score) {
    RankEntry e;
    const auto colon = member.find(':');
    e.player = colon == std::string::npos ? member : member.substr(colon + 1);
    e.at = colon == std::string::npos ? 0 : atBase - std::stoll(member.substr(0, colon));
    e.score = score;
    return e;
}

/// The boards in Redis, on a pool of connections: each request takes one for its few commands.
class RedisRankIndex final : public RankIndex {
public:
    explicit RedisRankIndex(std::unique_ptr<RedisPool> pool) : _pool(std::move(pool)) {}

    void raise(const std::string& board, const RankEntry& e) override {
        RedisPool::Lease lease(*_pool);
        runRaise(lease, board, {e}, true);
    }

    int64_t size(const std::string& board, const BoardLoader& load) override {
        RedisPool::Lease lease(*_pool);
        ensure(lease, board, load);
        return lease.command({"ZCARD", setKey(board)})->integer;
    }

    std::vector<RankEntry> range(const std::string& board, int64_t first, int64_t count,
                                 const BoardLoader& load) override {
        RedisPool::Lease lease(*_pool);
        ensure(lease, board, load);
        if (first < 0) {
            count += first;
            first = 0;
        }
        if (count <= 0) {
            return {};
        }
        return entries(lease.command({"ZREVRANGE", setKey(board), std::to_string(first),
                                      std::to_string(first + count - 1), "WITHSCORES"})
                           .get());
    }

    std::optional<std::pair<int64_t, RankEntry>> find(const std::string& board, const std::string& player,
                                                      const BoardLoader& load) override {
        const BoardView v = view(board, 0, player, 0, load);
        return v.mine;
    }

    BoardView view(const std::string& board, int64_t top, const std::string& player, int64_t around,
                   const BoardLoader& load) override {
        RedisPool::Lease lease(*_pool);
        const std::vector<std::string> keys = {setKey(board), hashKey(board), loadedKey(board)};
        const std::vector<std::string> args = {std::to_string(std::max<int64_t>(0, top)), player,
                                               std::to_string(std::max<int64_t>(0, around))};
        RedisReply r = lease.script(_view, keys, args);
        if (r->type == REDIS_REPLY_NIL) {
            ensure(lease, board, load);
            r = lease.script(_view, keys, args);
        }
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 6) {
            throw RankUnavailable("redis: the board " + board + " did not load");
        }
        BoardView v;
        v.players = r->element[0]->integer;
        v.top = entries(r->element[1]);
        if (r->element[2]->integer >= 0) {
            const int64_t rank = r->element[2]->integer;
            v.mine = std::make_pair(rank, entryOf(std::string(r->element[3]->str, r->element[3]->len),
                                                  std::stoll(r->element[4]->str)));
            v.around = entries(r->element[5]);
            v.aroundFirst = std::max<int64_t>(0, rank - around);
        }
        return v;
    }

    void clear() override {
        RedisPool::Lease lease(*_pool);
        std::string cursor = "0";
        do {
            RedisReply r = lease.command({"SCAN", cursor, "MATCH", "pyrelith:loaded:*", "COUNT", "1000"});
            cursor = r->element[0]->str;
            for (std::size_t i = 0; i < r->element[1]->elements; ++i) {
                lease.command({"DEL", r->element[1]->element[i]->str});
            }
        } while (cursor != "0");
    }

private:
    static std::string setKey(const std::string& b) { return "pyrelith:board:" + b; }
    static std::string hashKey(const std::string& b) { return "pyrelith:members:" + b; }
    static std::string loadedKey(const std::string& b) { return "pyrelith:loaded:" + b; }

    /// A WITHSCORES answer as entries.
    static std::vector<RankEntry> entries(const redisReply* a) {
        std::vector<RankEntry> out;
        for (std::size_t i = 0; i + 1 < a->elements; i += 2) {
            out.push_back(entryOf(std::string(a->element[i]->str, a->element[i]->len), std::stoll(a->element[i + 1]->str)));
        }
        return out;
    }

    bool runRaise(RedisPool::Lease& lease, const std::string& board, const std::vector<RankEntry>& list,
                  bool needLoaded) {
        std::vector<std::string> args = {needLoaded ? "1" : "0"};
        for (const RankEntry& e : list) {
            args.push_back(e.player);
            args.push_back(std::to_string(e.score));
            args.push_back(memberOf(e));
        }
        return lease.script(_raise, {setKey(board), hashKey(board), loadedKey(board)}, args)->integer == 1;
    }

    void ensure(RedisPool::Lease& lease, const std::string& board, const BoardLoader& load) {
        if (lease.command({"EXISTS", loadedKey(board)})->integer == 1) {
            return;
        }
        // One load at a time in this node: the requests that find a board missing at once (after
        // a Redis restart, every one) wait for the first to load it rather than each loading it.
        std::lock_guard loading(_loading);
        if (lease.command({"EXISTS", loadedKey(board)})->integer == 1) {
            return;
        }
        const std::vector<RankEntry> all = load();
        constexpr std::size_t chunk = 2000;
        for (std::size_t i = 0; i < all.size(); i += chunk) {
            std::vector<RankEntry> part(all.begin() + static_cast<std::ptrdiff_t>(i),
                                        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + chunk)));
            runRaise(lease, board, part, false);
        }
        // A week's and a day's board are read no more once their period is over.
        const bool period = board.find(":w") != std::string::npos || board.find(":d") != std::string::npos;
        lease.command({"SET", loadedKey(board), "1"});
        if (period) {
            for (const auto& key : {setKey(board), hashKey(board), loadedKey(board)}) {
                lease.command({"EXPIRE", key, std::to_string(9 * 86400)});
            }
        }
    }

    std::unique_ptr<RedisPool> _pool;
    std::mutex _loading;
    const RedisScript _raise{raiseScript};
    const RedisScript _view{viewScript};
};

} // namespace

std::unique_ptr<RankIndex> makeRedisRankIndex(const std::string& address, int connections, std::string& error) {
    auto pool = RedisPool::open(address, connections, error);
    if (!pool) {
        return nullptr;
    }
    return std::make_unique<RedisRankIndex>(std::move(pool));
}

} // namespace server

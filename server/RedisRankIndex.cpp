#include "server/RankIndex.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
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

class Reply {
public:
    explicit Reply(void* r) : _r(static_cast<redisReply*>(r)) {}
    ~Reply() {
        if (_r) {
            freeReplyObject(_r);
        }
    }
    Reply(Reply&& o) noexcept : _r(o._r) { o._r = nullptr; }
    Reply& operator=(Reply&& o) noexcept {
        std::swap(_r, o._r);
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    redisReply* operator->() const { return _r; }
    redisReply* get() const { return _r; }

private:
    redisReply* _r;
};

/// A pool of connections: each request thread takes one for its few commands.
class RedisRankIndex final : public RankIndex {
public:
    RedisRankIndex(std::string host, int port, int db, int size) : _host(std::move(host)), _port(port), _db(db) {
        _free.assign(static_cast<std::size_t>(size), nullptr);
    }
    ~RedisRankIndex() override {
        for (redisContext* c : _free) {
            if (c) {
                redisFree(c);
            }
        }
    }

    bool open(std::string& error) {
        try {
            Lease lease(*this);
            return true;
        } catch (const RankUnavailable& e) {
            error = e.what();
            return false;
        }
    }

    /// One connection for the lifetime of the lease; opened when it is not open yet.
    class Lease {
    public:
        explicit Lease(RedisRankIndex& index) : _index(index) {
            std::unique_lock lock(index._mutex);
            index._available.wait(lock, [&] { return !index._free.empty(); });
            _ctx = index._free.back();
            index._free.pop_back();
            lock.unlock();
            try {
                if (!_ctx) {
                    _ctx = index.connect();
                }
            } catch (...) {
                give();
                throw;
            }
        }
        ~Lease() { give(); }
        redisContext*& ctx() { return _ctx; }

    private:
        void give() {
            {
                std::lock_guard lock(_index._mutex);
                _index._free.push_back(_ctx);
            }
            _index._available.notify_one();
        }
        RedisRankIndex& _index;
        redisContext* _ctx = nullptr;
    };

    void raise(const std::string& board, const RankEntry& e) override {
        Lease lease(*this);
        runRaise(lease.ctx(), board, {e}, true);
    }

    int64_t size(const std::string& board, const BoardLoader& load) override {
        Lease lease(*this);
        ensure(lease.ctx(), board, load);
        Reply r = command(lease.ctx(), {"ZCARD", setKey(board)});
        return r->integer;
    }

    std::vector<RankEntry> range(const std::string& board, int64_t first, int64_t count,
                                 const BoardLoader& load) override {
        Lease lease(*this);
        ensure(lease.ctx(), board, load);
        std::vector<RankEntry> out;
        if (first < 0) {
            count += first;
            first = 0;
        }
        if (count <= 0) {
            return out;
        }
        Reply r = command(lease.ctx(), {"ZREVRANGE", setKey(board), std::to_string(first), std::to_string(first + count - 1),
                           "WITHSCORES"});
        for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
            out.push_back(entryOf(std::string(r->element[i]->str, r->element[i]->len), std::stoll(r->element[i + 1]->str)));
        }
        return out;
    }

    std::optional<std::pair<int64_t, RankEntry>> find(const std::string& board, const std::string& player,
                                                      const BoardLoader& load) override {
        Lease lease(*this);
        ensure(lease.ctx(), board, load);
        Reply m = command(lease.ctx(), {"HGET", hashKey(board), player});
        if (m->type != REDIS_REPLY_STRING) {
            return std::nullopt;
        }
        const std::string member(m->str, m->len);
        Reply rank = command(lease.ctx(), {"ZREVRANK", setKey(board), member});
        Reply score = command(lease.ctx(), {"ZSCORE", setKey(board), member});
        if (rank->type != REDIS_REPLY_INTEGER || score->type != REDIS_REPLY_STRING) {
            return std::nullopt;
        }
        return std::make_pair(static_cast<int64_t>(rank->integer), entryOf(member, std::stoll(score->str)));
    }

    void clear() override {
        Lease lease(*this);
        std::string cursor = "0";
        do {
            Reply r = command(lease.ctx(), {"SCAN", cursor, "MATCH", "pyrelith:loaded:*", "COUNT", "1000"});
            cursor = r->element[0]->str;
            for (std::size_t i = 0; i < r->element[1]->elements; ++i) {
                command(lease.ctx(), {"DEL", r->element[1]->element[i]->str});
            }
        } while (cursor != "0");
    }

private:
    static std::string setKey(const std::string& b) { return "pyrelith:board:" + b; }
    static std::string hashKey(const std::string& b) { return "pyrelith:members:" + b; }
    static std::string loadedKey(const std::string& b) { return "pyrelith:loaded:" + b; }

    redisContext* connect() {
        timeval timeout{2, 0};
        redisContext* ctx = redisConnectWithTimeout(_host.c_str(), _port, timeout);
        if (!ctx || ctx->err) {
            const std::string why = ctx ? ctx->errstr : "out of memory";
            if (ctx) {
                redisFree(ctx);
            }
            throw RankUnavailable("redis " + _host + ":" + std::to_string(_port) + ": " + why);
        }
        redisSetTimeout(ctx, timeout);
        if (_db != 0) {
            Reply r(redisCommand(ctx, "SELECT %d", _db));
            if (!r.get() || r->type == REDIS_REPLY_ERROR) {
                redisFree(ctx);
                throw RankUnavailable("redis: cannot select database " + std::to_string(_db));
            }
        }
        return ctx;
    }

    Reply command(redisContext*& ctx, const std::vector<std::string>& args) {
        if (!ctx) {
            ctx = connect();
        }
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        Reply r(redisCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lens.data()));
        if (!r.get()) {
            // A connection that broke since its last use (Redis restarted): once more on a new
            // one. Every command here may run twice (reads, and raises that keep the higher entry).
            redisFree(ctx);
            ctx = nullptr;
            ctx = connect();
            r = Reply(redisCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lens.data()));
        }
        if (!r.get()) {
            const std::string why = ctx->errstr;
            redisFree(ctx);
            ctx = nullptr; // opened again on the next command
            throw RankUnavailable("redis: " + why);
        }
        if (r->type == REDIS_REPLY_ERROR) {
            throw RankUnavailable(std::string("redis: ") + r->str);
        }
        return r;
    }

    bool runRaise(redisContext*& ctx, const std::string& board, const std::vector<RankEntry>& entries,
                  bool needLoaded) {
        std::vector<std::string> args = {"EVAL", raiseScript, "3", setKey(board), hashKey(board), loadedKey(board),
                                         needLoaded ? "1" : "0"};
        for (const RankEntry& e : entries) {
            args.push_back(e.player);
            args.push_back(std::to_string(e.score));
            args.push_back(memberOf(e));
        }
        Reply r = command(ctx, args);
        return r->integer == 1;
    }

    void ensure(redisContext*& ctx, const std::string& board, const BoardLoader& load) {
        Reply loaded = command(ctx, {"EXISTS", loadedKey(board)});
        if (loaded->integer == 1) {
            return;
        }
        const std::vector<RankEntry> all = load();
        constexpr std::size_t chunk = 2000;
        for (std::size_t i = 0; i < all.size(); i += chunk) {
            std::vector<RankEntry> part(all.begin() + static_cast<std::ptrdiff_t>(i),
                                        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + chunk)));
            runRaise(ctx, board, part, false);
        }
        // A week's and a day's board are read no more once their period is over.
        const bool period = board.find(":w") != std::string::npos || board.find(":d") != std::string::npos;
        command(ctx, {"SET", loadedKey(board), "1"});
        if (period) {
            for (const auto& key : {setKey(board), hashKey(board), loadedKey(board)}) {
                command(ctx, {"EXPIRE", key, std::to_string(9 * 86400)});
            }
        }
    }

    std::string _host;
    int _port;
    int _db;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<redisContext*> _free;
};

} // namespace

std::unique_ptr<RankIndex> makeRedisRankIndex(const std::string& address, std::string& error) {
    // redis://host:port[/db]
    const std::string prefix = "redis://";
    if (address.rfind(prefix, 0) != 0) {
        error = "--ranks takes redis://HOST:PORT[/DB]";
        return nullptr;
    }
    std::string rest = address.substr(prefix.size());
    int db = 0;
    const auto slash = rest.find('/');
    if (slash != std::string::npos) {
        db = std::atoi(rest.substr(slash + 1).c_str());
        rest = rest.substr(0, slash);
    }
    const auto colon = rest.rfind(':');
    const std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
    const int port = colon == std::string::npos ? 6379 : std::atoi(rest.substr(colon + 1).c_str());
    if (host.empty() || port <= 0 || port > 65535) {
        error = "--ranks " + address + ": not a redis://HOST:PORT address";
        return nullptr;
    }
    auto index = std::make_unique<RedisRankIndex>(host, port, db, 32);
    if (!index->open(error)) {
        return nullptr;
    }
    return index;
}

} // namespace server

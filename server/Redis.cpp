/*
 * Lends Redis connections to one caller at a time and runs commands on them through blocking
 * hiredis calls. The pool's free list holds a fixed number of slots, and a null slot stands for a
 * connection still to be opened. A lease takes a slot, its first command connects when the slot is
 * null, and its destructor puts back whatever the slot holds by then, null again after a failure.
 * Connection failures and error replies both surface as RankUnavailable, but only a failure
 * empties the slot.
 */
#include "server/Redis.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

namespace server {

// The digest must be the lowercase hex SHA-1 of exactly the bytes later sent as the body, since
// EVALSHA finds a script by that name. Each byte gives two digits, high half first: 0xa7 becomes
// "a7".
RedisScript::RedisScript(const char* text) : body(text) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text), std::strlen(text), d);
    static const char* digits = "0123456789abcdef";
    for (unsigned char c : d) {
        sha.push_back(digits[c >> 4]);
        sha.push_back(digits[c & 15]);
    }
}

std::unique_ptr<RedisPool> RedisPool::open(const std::string& address, int connections, std::string& error) {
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
    // At least one slot, because a lease on a pool with none would wait forever.
    auto pool = std::make_unique<RedisPool>(host, port, db, std::max(1, connections));
    try {
        Lease lease(*pool);
        lease.command({"PING"});
    } catch (const RankUnavailable& e) {
        error = e.what();
        return nullptr;
    }
    return pool;
}

RedisPool::RedisPool(std::string host, int port, int db, int size) : _host(std::move(host)), _port(port), _db(db) {
    _free.assign(static_cast<std::size_t>(size), nullptr);
}

// Frees only connections that are back in the list, so every lease must end before its pool does.
RedisPool::~RedisPool() {
    for (redisContext* c : _free) {
        if (c) {
            redisFree(c);
        }
    }
}

redisContext* RedisPool::connect() {
    // Two seconds, for connecting and then again for each later read or write on the connection.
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
        RedisReply r(redisCommand(ctx, "SELECT %d", _db));
        if (!r.get() || r->type == REDIS_REPLY_ERROR) {
            redisFree(ctx);
            throw RankUnavailable("redis: cannot select database " + std::to_string(_db));
        }
    }
    return ctx;
}

RedisPool::Lease::Lease(RedisPool& pool) : _pool(pool) {
    std::unique_lock lock(pool._mutex);
    // Waits without a time limit until another lease gives its slot back.
    pool._available.wait(lock, [&] { return !pool._free.empty(); });
    _ctx = pool._free.back();
    pool._free.pop_back();
}

RedisPool::Lease::~Lease() {
    give();
}

void RedisPool::Lease::give() {
    {
        std::lock_guard lock(_pool._mutex);
        _pool._free.push_back(_ctx);
    }
    _pool._available.notify_one();
}

RedisReply RedisPool::Lease::command(const std::vector<std::string>& args) {
    if (!_ctx) {
        _ctx = _pool.connect();
    }
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        // Lengths go along with the pointers, so an argument may hold spaces or zero bytes.
        lens.push_back(a.size());
    }
    RedisReply r(redisCommandArgv(_ctx, static_cast<int>(argv.size()), argv.data(), lens.data()));
    if (!r.get()) {
        // A connection that broke since its last use (Redis restarted): once more on a new one.
        redisFree(_ctx);
        _ctx = nullptr;
        _ctx = _pool.connect();
        r = RedisReply(redisCommandArgv(_ctx, static_cast<int>(argv.size()), argv.data(), lens.data()));
    }
    if (!r.get()) {
        // Copied first, as redisFree also frees the error text.
        const std::string why = _ctx->errstr;
        redisFree(_ctx);
        _ctx = nullptr; // opened again on the next command
        throw RankUnavailable("redis: " + why);
    }
    // An error reply leaves the connection usable, so it is kept; script() relies on that.
    if (r->type == REDIS_REPLY_ERROR) {
        throw RankUnavailable(std::string("redis: ") + r->str);
    }
    return r;
}

std::vector<RedisReply> RedisPool::Lease::pipeline(const std::vector<std::vector<std::string>>& commands) {
    for (int attempt = 0;; ++attempt) {
        if (!_ctx) {
            _ctx = _pool.connect();
        }
        for (const auto& args : commands) {
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            // This only fills the output buffer; the first redisGetReply sends it.
            redisAppendCommandArgv(_ctx, static_cast<int>(argv.size()), argv.data(), lens.data());
        }
        std::vector<RedisReply> replies;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            void* r = nullptr;
            // A partial set of answers is dropped and the whole batch sent again, including
            // commands already answered.
            if (redisGetReply(_ctx, &r) != REDIS_OK) {
                break;
            }
            replies.emplace_back(r);
        }
        if (replies.size() == commands.size()) {
            // Checked only once all answers are read, so none is left over for the connection's
            // next user.
            for (const RedisReply& r : replies) {
                if (r->type == REDIS_REPLY_ERROR) {
                    throw RankUnavailable(std::string("redis: ") + r->str);
                }
            }
            return replies;
        }
        // The connection broke (Redis restarted): once more on a new one.
        const std::string why = _ctx->errstr;
        redisFree(_ctx);
        _ctx = nullptr;
        if (attempt == 1) {
            throw RankUnavailable("redis: " + why);
        }
    }
}

RedisReply RedisPool::Lease::script(const RedisScript& s, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"EVALSHA", s.sha, std::to_string(keys.size())};
    argv.insert(argv.end(), keys.begin(), keys.end());
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        return command(argv);
    } catch (const RankUnavailable& e) {
        // A null connection means the link failed rather than the script being unknown. EVAL also
        // makes Redis keep the script, so later EVALSHA calls find it.
        if (!_ctx || std::strncmp(e.what(), "redis: NOSCRIPT", 15) != 0) {
            throw;
        }
    }
    argv[0] = "EVAL";
    argv[1] = s.body;
    return command(argv);
}

} // namespace server

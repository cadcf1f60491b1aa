#pragma once

#include "server/RankIndex.h"

#include <hiredis/hiredis.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

/// One answer of Redis, freed when dropped.
class RedisReply {
public:
    explicit RedisReply(void* r) : _r(static_cast<redisReply*>(r)) {}
    ~RedisReply() {
        if (_r) {
            freeReplyObject(_r);
        }
    }
    RedisReply(RedisReply&& o) noexcept : _r(o._r) { o._r = nullptr; }
    RedisReply& operator=(RedisReply&& o) noexcept {
        std::swap(_r, o._r);
        return *this;
    }
    RedisReply(const RedisReply&) = delete;
    RedisReply& operator=(const RedisReply&) = delete;
    redisReply* operator->() const { return _r; }
    redisReply* get() const { return _r; }

private:
    redisReply* _r;
};

/// A Lua script sent by its SHA-1 (EVALSHA), and in full only when Redis does not hold it yet.
struct RedisScript {
    explicit RedisScript(const char* body);
    std::string body;
    std::string sha;
};

/// A pool of connections to one Redis (redis://HOST:PORT[/DB]). Failures are RankUnavailable.
class RedisPool {
public:
    /// Null with a reason when the address is not one or Redis does not answer.
    static std::unique_ptr<RedisPool> open(const std::string& address, int connections, std::string& error);
    RedisPool(std::string host, int port, int db, int size);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    /// One connection for the lifetime of the lease; opened when it is not open yet.
    class Lease {
    public:
        explicit Lease(RedisPool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        /// A command; a connection that broke since its last use (Redis restarted) is opened
        /// again and the command sent once more, so it must be one that may run twice.
        RedisReply command(const std::vector<std::string>& args);
        /// Several commands in one round trip, their answers in order (each may run twice, as above).
        std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands);
        /// EVALSHA, then EVAL when Redis does not know the script (a fresh or restarted Redis).
        RedisReply script(const RedisScript& s, const std::vector<std::string>& keys, const std::vector<std::string>& args);

    private:
        void give();
        RedisPool& _pool;
        redisContext* _ctx = nullptr;
    };

private:
    redisContext* connect();

    std::string _host;
    int _port;
    int _db;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<redisContext*> _free;
};

} // namespace server

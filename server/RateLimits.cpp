#include "server/RateLimits.h"

#include "server/Redis.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace server {

namespace {

int waitFor(double tokens, double perMinute) {
    return std::max(1, static_cast<int>((1.0 - tokens) / perMinute * 60.0 + 0.999));
}

/// Sliding one-minute windows in Redis: a counter per key and minute; a request counts this
/// minute's requests plus the last minute's, weighed by the part of it still inside the window.
/// One pipelined round trip per request, no script: the counters cost Redis a few plain commands.
class RedisRateLimits final : public RateLimits {
public:
    explicit RedisRateLimits(std::unique_ptr<RedisPool> pool) : _pool(std::move(pool)) {}

    int take(const std::vector<Take>& takes) override {
        using namespace std::chrono;
        const int64_t nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        const int64_t minute = nowMs / 60000;
        const double past = 1.0 - static_cast<double>(nowMs % 60000) / 60000.0; // of the last minute, still inside
        std::vector<std::vector<std::string>> commands;
        for (const Take& t : takes) {
            const std::string key = "pyrelith:rate:" + t.key + ":";
            commands.push_back({"INCR", key + std::to_string(minute)});
            commands.push_back({"EXPIRE", key + std::to_string(minute), "120", "NX"});
            commands.push_back({"GET", key + std::to_string(minute - 1)});
        }
        try {
            RedisPool::Lease lease(*_pool);
            const std::vector<RedisReply> replies = lease.pipeline(commands);
            for (std::size_t i = 0; i < takes.size(); ++i) {
                const double now = static_cast<double>(replies[3 * i]->integer);
                const redisReply* last = replies[3 * i + 2].get();
                const double before = last->type == REDIS_REPLY_STRING ? std::atof(last->str) : 0.0;
                const double perMinute = takes[i].perMinute;
                if (now + before * past > perMinute) {
                    // Free again once the last minute's share has slid out far enough, or the minute ends.
                    const double over = now + before * past - perMinute;
                    const double seconds = before > 0 ? over / before * 60.0 : 60.0 - static_cast<double>(nowMs % 60000) / 1000.0;
                    return std::max(1, std::min(60, static_cast<int>(seconds + 0.999)));
                }
            }
            return 0;
        } catch (const RankUnavailable& e) {
            // Redis is down or restarting: the limits go on per node rather than refusing everyone.
            std::cerr << "pyrelith-server: rate limits per node while Redis is unavailable: " << e.what() << "\n";
            return _fallback.take(takes);
        }
    }

private:
    std::unique_ptr<RedisPool> _pool;
    LocalRateLimits _fallback;
};

} // namespace

int LocalRateLimits::take(const std::vector<Take>& takes) {
    using namespace std::chrono;
    return take(takes, duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int LocalRateLimits::take(const std::vector<Take>& takes, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    if (_buckets.size() > 200000) {
        // Full buckets carry nothing: forget those, so the map stays bounded.
        for (auto it = _buckets.begin(); it != _buckets.end();) {
            const Bucket& b = it->second;
            const double refill = static_cast<double>(nowMs - b.at) / 60000.0 * b.perMinute;
            it = b.tokens + refill >= b.perMinute ? _buckets.erase(it) : std::next(it);
        }
    }
    for (const Take& t : takes) {
        auto [it, fresh] = _buckets.try_emplace(t.key, Bucket{t.perMinute, t.perMinute, nowMs});
        Bucket& b = it->second;
        b.perMinute = t.perMinute;
        b.tokens = std::min(t.perMinute, b.tokens + static_cast<double>(nowMs - b.at) / 60000.0 * t.perMinute);
        b.at = nowMs;
        if (b.tokens < 1.0) {
            return waitFor(b.tokens, t.perMinute);
        }
        b.tokens -= 1.0;
    }
    return 0;
}

std::unique_ptr<RateLimits> makeRedisRateLimits(const std::string& address, int connections, std::string& error) {
    auto pool = RedisPool::open(address, connections, error);
    if (!pool) {
        return nullptr;
    }
    return std::make_unique<RedisRateLimits>(std::move(pool));
}

} // namespace server

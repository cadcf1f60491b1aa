#include "server/RateLimits.h"

#include "server/Redis.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace server {

namespace {

int waitFor(double tokens, double perMinute) {
    return std::max(1, static_cast<int>((1.0 - tokens) / perMinute * 60.0 + 0.999));
}

// KEYS: the buckets; ARGV: their requests a minute, in the same order. A bucket is a hash of its
// tokens and the millisecond it last changed; one left alone for a minute is full, so it expires.
const char* takeScript = R"LUA(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
for i, key in ipairs(KEYS) do
  local rate = tonumber(ARGV[i])
  local b = redis.call('HMGET', key, 'tokens', 'at')
  local tokens = tonumber(b[1]) or rate
  local at = tonumber(b[2]) or now
  tokens = math.min(rate, tokens + math.max(0, now - at) / 60000 * rate)
  if tokens < 1 then
    redis.call('HSET', key, 'tokens', tostring(tokens), 'at', now)
    redis.call('PEXPIRE', key, 61000)
    return math.max(1, math.ceil((1 - tokens) / rate * 60 - 0.001))
  end
  redis.call('HSET', key, 'tokens', tostring(tokens - 1), 'at', now)
  redis.call('PEXPIRE', key, 61000)
end
return 0
)LUA";

class RedisRateLimits final : public RateLimits {
public:
    explicit RedisRateLimits(std::unique_ptr<RedisPool> pool) : _pool(std::move(pool)) {}

    int take(const std::vector<Take>& takes) override {
        std::vector<std::string> keys;
        std::vector<std::string> rates;
        for (const Take& t : takes) {
            keys.push_back("pyrelith:rate:" + t.key);
            rates.push_back(std::to_string(t.perMinute));
        }
        try {
            RedisPool::Lease lease(*_pool);
            return static_cast<int>(lease.script(_take, keys, rates)->integer);
        } catch (const RankUnavailable& e) {
            // Redis is down or restarting: the limits go on per node rather than refusing everyone.
            std::cerr << "pyrelith-server: rate limits per node while Redis is unavailable: " << e.what() << "\n";
            return _fallback.take(takes);
        }
    }

private:
    std::unique_ptr<RedisPool> _pool;
    const RedisScript _take{takeScript};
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

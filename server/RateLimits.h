#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

/// The rate limits' token buckets: `perMinute` requests a minute per key, in bursts of as many.
/// In the node's own memory, or in Redis, where every node of one deployment shares them.
class RateLimits {
public:
    struct Take {
        std::string key;
        double perMinute;
    };
    virtual ~RateLimits() = default;
    /// Takes one request from each bucket, in order: 0 when all let it pass, otherwise the seconds
    /// to wait that the first refusing one says (the buckets before it keep their charge).
    virtual int take(const std::vector<Take>& takes) = 0;
};

/// Buckets in this node's memory: each node limits on its own.
class LocalRateLimits final : public RateLimits {
public:
    int take(const std::vector<Take>& takes) override;
    /// The same, on a clock of the caller's (milliseconds, any epoch).
    int take(const std::vector<Take>& takes, int64_t nowMs);

private:
    struct Bucket {
        double tokens;
        double perMinute;
        int64_t at;
    };
    std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
};

/// Buckets in the Redis at `address` (redis://HOST:PORT[/DB]), on Redis's clock, shared by every
/// node that names it. While Redis cannot be reached each node limits on its own. Null with a
/// reason when the address is not usable.
std::unique_ptr<RateLimits> makeRedisRateLimits(const std::string& address, int connections, std::string& error);

} // namespace server

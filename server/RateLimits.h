#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

/// The rate limits: `perMinute` requests a minute per key. In the node's own memory (token buckets,
/// in bursts of as many), or in Redis (sliding one-minute windows), where every node of one
/// deployment shares them.
class RateLimits {
public:
    struct Take {
        std::string key;
        double perMinute;
    };
    virtual ~RateLimits() = default;
    /// Counts one request against each key: 0 when all let it pass, otherwise the seconds to wait
    /// that the first refusing one says (the request still counts against the others).
    virtual int take(const std::vector<Take>& takes) = 0;
};

/// Token buckets in this node's memory: each node limits on its own.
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

/// Windows in the Redis at `address` (redis://HOST:PORT[/DB]), shared by every node that names it
/// (the nodes' clocks set the minutes). While Redis cannot be reached each node limits on its own.
/// Null with a reason when the address is not usable.
std::unique_ptr<RateLimits> makeRedisRateLimits(const std::string& address, int connections, std::string& error);

} // namespace server

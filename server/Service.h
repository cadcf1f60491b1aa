#pragma once

#include "server/Db.h"
#include "server/RankIndex.h"
#include "server/RateLimits.h"
#include "server/Verifier.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace server {

/// How the service runs (pyrelith-server's options).
struct ServiceOptions {
    std::string game;      ///< the game executable the verifiers run
    std::string assets;    ///< the asset root whose level file runs are verified on
    std::vector<std::string> extraBuilds; ///< builds verified besides this one
    std::vector<std::string> explicitAchievements;
    int verifiers = 1;
    VerifierLimits limits;
    int64_t ticketLifetime = 24 * 3600;
    int64_t stepMarginSeconds = 600;
    bool testClock = false;
    bool trustProxy = false;
    /// Requests a minute: every request per player and per address; accounts and link tries per
    /// address; tickets and runs per player.
    double ratePerPlayer = 600;
    double ratePerAddress = 1200;
    double rateAccounts = 10;
    double rateRuns = 30;
    /// The node's name in runs it claims (several nodes share one PostgreSQL).
    std::string node = "node";
};

/// The API of docs/services.md on an httplib server, the verifier pool behind it.
class Service {
public:
    /// `limits`: where the rate limits count (null: in this node).
    Service(std::unique_ptr<Db> db, std::unique_ptr<RankIndex> ranks, ServiceOptions options,
            std::unique_ptr<RateLimits> limits = nullptr);
    ~Service();

    /// Reads the level file; false with a reason when it is missing or damaged.
    bool loadLevels(std::string& error);
    void install(httplib::Server& http);
    void startVerifiers();
    void stopVerifiers();

    /// Seconds since 1970 on the service's clock (the real one, moved by the test clock).
    int64_t now() const;

    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

private:
    struct Level {
        int64_t maxSteps = 0;
    };

    void verifierLoop(int index);
    bool verifyOne();

    std::unique_ptr<Db> _db;
    std::unique_ptr<RankIndex> _ranks;
    ServiceOptions _options;
    std::vector<Level> _levels;
    uint64_t _levelFingerprint = 0;
    std::set<std::string> _builds;

    std::atomic<int64_t> _clockOffset{0};
    std::unique_ptr<RateLimits> _limits;

    std::vector<std::thread> _verifiers;
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    std::atomic<bool> _stopping{false};

    friend class Handlers;
};

} // namespace server

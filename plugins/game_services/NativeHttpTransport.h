#pragma once

#include "engine/platform/HttpTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

namespace plugins {

/// HTTP on worker threads (cpp-httplib), for the desktop. Answers wait in a queue until the main
/// thread's poll() hands them to their callbacks. A request still running at its deadline is
/// answered "timed out" at once and its connection is shut, so a service that hangs or drips its
/// answer holds nobody past the deadline.
class NativeHttpTransport : public engine::HttpTransport {
public:
    /// "http://host[:port][/prefix]" or "https://..."; false with a reason for anything else.
    static bool splitAddress(const std::string& address, std::string& origin, std::string& prefix,
                             std::string& error);

    /// `address` as splitAddress takes it (checked by the caller); `workers` requests at a time.
    explicit NativeHttpTransport(const std::string& address, int workers = 2);
    ~NativeHttpTransport() override;

    void send(engine::HttpRequest request, Done done) override;
    /// zlib's compress2 at its best level.
    void compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) override;
    void poll() override;
    std::size_t pending() const override;
    std::string describe() const override { return address; }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        uint64_t id = 0;
        engine::HttpRequest request;
        Clock::time_point deadline;
    };
    struct Running {
        Clock::time_point deadline;
        std::shared_ptr<httplib::Client> client;
        bool stopped = false;
    };

    void work();
    void watch();
    engine::HttpResponse perform(const Job& job, const std::shared_ptr<httplib::Client>& client);

    std::string address;
    std::string origin;
    std::string prefix;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::deque<Job> queue;
    std::map<uint64_t, Running> running;
    std::vector<std::pair<uint64_t, engine::HttpResponse>> finished;
    std::vector<std::thread> threads;
    /// Shuts the connections of requests past their deadline (a shut can wait for a connect).
    std::thread watchdog;

    // Main thread only.
    uint64_t nextId = 1;
    std::map<uint64_t, Done> callbacks;
    std::vector<std::function<void()>> compressed;
};

} // namespace plugins

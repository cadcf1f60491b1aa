/*
 * Runs blocking HTTP requests on worker threads and hands the results back on the thread that
 * calls poll. send queues a job; a worker moves it to `running`, performs it and leaves the
 * response in `finished`; poll collects responses and timeouts and calls the callbacks. A watchdog
 * closes connections past their deadline. The mutex guards the job lists and the stop flag, but
 * send, compress and pending use `callbacks` and `compressed` without it, so they and poll belong
 * on one thread.
 */
#include "plugins/game_services/NativeHttpTransport.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace plugins {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A refused connection or a dead host is known within this; the rest of the deadline is for the answer.
constexpr double connectSeconds = 2.0;

// At least one millisecond, so a zero or negative time still gives a positive duration; 0.5 gives
// 500000 microseconds.
std::chrono::microseconds asDuration(double seconds) {
    return std::chrono::microseconds(static_cast<int64_t>(std::max(0.001, seconds) * 1e6));
}

} // namespace

// Splits an address into scheme with host, and a path prefix. With an upper-case scheme before
// Box:8080/api/, origin gets the lower-case scheme and Box:8080, and prefix gets /api.
bool NativeHttpTransport::splitAddress(const std::string& address, std::string& origin, std::string& prefix,
                                       std::string& error) {
    const std::string low = lower(address);
    std::size_t rest = 0;
    if (low.rfind("http://", 0) == 0) {
        rest = 7;
    } else if (low.rfind("https://", 0) == 0) {
        rest = 8;
    } else {
        error = "the service address must start with http:// or https://";
        return false;
    }
    // Spaces and control characters would break the request line, and a '?' or '#' would swallow
    // the request path appended to the prefix.
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#' || c == '@' || c == '\\') {
            error = "the service address holds a character it may not have";
            return false;
        }
    }
    const std::size_t slash = address.find('/', rest);
    const std::string hostPort = address.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    if (hostPort.empty() || hostPort.front() == ':') {
        error = "the service address names no host";
        return false;
    }
    // A bracketed IPv6 host has colons of its own: [::1] ends in ']' and has no port, while in
    // [::1]:80 the last colon starts one.
    if (const std::size_t colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.back() != ']') {
        const std::string port = hostPort.substr(colon + 1);
        // The length and digit tests come first, so stoi gets at most 99999 and cannot throw.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
            std::stoi(port) == 0 || std::stoi(port) > 65535) {
            error = "the service address has a bad port";
            return false;
        }
    }
    origin = low.substr(0, rest) + hostPort;
    prefix = slash == std::string::npos ? std::string() : address.substr(slash);
    // Request paths are appended directly, so a trailing slash here would double the one they
    // start with.
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }
    if (prefix.find("/../") != std::string::npos || prefix.find("/./") != std::string::npos ||
        (prefix.size() >= 3 && prefix.compare(prefix.size() - 3, 3, "/..") == 0)) {
        error = "the service address has a path with '.' or '..'";
        return false;
    }
    return true;
}

NativeHttpTransport::NativeHttpTransport(const std::string& address_, int workers) : address(address_) {
    std::string error;
    splitAddress(address, origin, prefix, error);
    // At least one worker, or queued jobs would just time out. The workers read `origin` without
    // the lock, so it is set before they start.
    for (int i = 0; i < std::max(1, workers); ++i) {
        threads.emplace_back([this] { work(); });
    }
    watchdog = std::thread([this] { watch(); });
}

NativeHttpTransport::~NativeHttpTransport() {
    std::vector<std::shared_ptr<httplib::Client>> open;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        for (auto& [id, run] : running) {
            open.push_back(run.client);
        }
    }
    wake.notify_all();
    // Closing the connections ends blocked reads, so the joins need not wait for timeouts. This
    // happens outside the lock, which workers need to store their results. Callbacks still waiting
    // are dropped uncalled.
    for (auto& client : open) {
        client->stop();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    watchdog.join();
}

void NativeHttpTransport::send(engine::HttpRequest request, Done done) {
    Job job;
    job.id = nextId++;
    // Counted from here, so time spent waiting for a worker uses up the deadline too.
    job.deadline = Clock::now() + asDuration(request.deadlineSeconds);
    job.request = std::move(request);
    callbacks[job.id] = std::move(done);
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(job));
    }
    // The watchdog waits on the same condition: every waiter hears of the new job.
    wake.notify_all();
}

std::size_t NativeHttpTransport::pending() const {
    return callbacks.size() + compressed.size();
}

void NativeHttpTransport::compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) {
    // compressBound gives the worst-case size, and compress2 then sets `size` to the real one. The
    // work is done in this call; only the callback waits for poll, with empty data on failure.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (::compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) == Z_OK) {
        out.resize(size);
    } else {
        out.clear();
    }
    compressed.push_back([done = std::move(done), out = std::move(out)]() mutable { done(std::move(out)); });
}

void NativeHttpTransport::poll() {
    std::vector<std::pair<uint64_t, engine::HttpResponse>> done;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taken out under the lock so the callbacks run without it; one that calls send would
        // otherwise deadlock.
        done.swap(finished);
        // Still waiting for a worker at its deadline: it never leaves.
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->deadline <= now) {
                engine::HttpResponse late;
                late.error = "timed out";
                done.emplace_back(it->id, std::move(late));
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
        // Running past its deadline: answered now; the watchdog shuts its connection and the
        // worker's own answer, when it comes, finds nobody waiting.
        for (const auto& [id, run] : running) {
            // The callback test keeps a stuck job from being timed out again on each later poll.
            if (run.deadline <= now && callbacks.count(id)) {
                engine::HttpResponse late;
                late.error = "timed out";
                done.emplace_back(id, std::move(late));
            }
        }
    }
    if (!done.empty()) {
        wake.notify_all();
    }
    std::vector<std::function<void()>> ready;
    // Swapped out first, so a callback that calls compress adds to the next poll's list and not to
    // the one being walked.
    ready.swap(compressed);
    for (auto& call : ready) {
        call();
    }
    for (auto& [id, response] : done) {
        auto it = callbacks.find(id);
        if (it == callbacks.end()) {
            continue;
        }
        // Removed before the call, so a callback can send again and pending no longer counts this
        // request.
        Done callback = std::move(it->second);
        callbacks.erase(it);
        if (callback) {
            callback(response);
        }
    }
}

void NativeHttpTransport::work() {
    for (;;) {
        Job job;
        auto client = std::make_shared<httplib::Client>(origin);
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            // Registered under the same lock that took the job from the queue, so poll and the
            // watchdog find it in one list or the other.
            running[job.id] = Running{job.deadline, client, false};
        }
        engine::HttpResponse response = perform(job, client);
        std::lock_guard<std::mutex> lock(mutex);
        running.erase(job.id);
        finished.emplace_back(job.id, std::move(response));
    }
}

void NativeHttpTransport::watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        // Deadlines pass without a notification, hence the regular look every 100 milliseconds. An
        // early wake only means an extra scan.
        wake.wait_for(lock, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        std::vector<std::shared_ptr<httplib::Client>> late;
        for (auto& [id, run] : running) {
            if (!run.stopped && run.deadline <= now) {
                run.stopped = true;
                late.push_back(run.client);
            }
        }
        if (late.empty()) {
            continue;
        }
        // stop runs without the lock so workers and poll are not held up; the shared pointers keep
        // clients alive if their workers finish meanwhile.
        lock.unlock();
        for (auto& client : late) {
            client->stop();
        }
        lock.lock();
    }
}

engine::HttpResponse NativeHttpTransport::perform(const Job& job,
                                                  const std::shared_ptr<httplib::Client>& client) {
    engine::HttpResponse out;
    const double left =
        std::chrono::duration<double>(job.deadline - Clock::now()).count();
    if (left <= 0.0) {
        out.error = "timed out";
        return out;
    }
    // With 7 seconds left, connecting gets 2 and reads and writes 7; with 1 left, all get 1. These
    // limit single operations, so the receiver and the watchdog guard the total.
    client->set_connection_timeout(asDuration(std::min(left, connectSeconds)));
    client->set_read_timeout(asDuration(left));
    client->set_write_timeout(asDuration(left));
    client->set_keep_alive(false);

    httplib::Request request;
    request.method = job.request.method;
    request.path = prefix + job.request.path;
    for (const auto& [name, value] : job.request.headers) {
        request.set_header(name, value);
    }
    if (!job.request.body.empty() || job.request.method == "POST" || job.request.method == "PUT") {
        request.body = job.request.body;
        request.set_header("Content-Type",
                           job.request.contentType.empty() ? "application/octet-stream" : job.request.contentType);
    }
    std::string body;
    bool tooLong = false;
    const std::size_t cap = job.request.maxResponseBytes;
    const Clock::time_point deadline = job.deadline;
    request.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        // Tested before appending, so the body stays within the cap: with a cap of 100 and 90
        // bytes held, 10 more fit and 11 cancel the request.
        if (body.size() + size > cap) {
            tooLong = true;
            return false;
        }
        // An answer dripping in slower than the deadline is given up like one that never comes.
        if (Clock::now() > deadline) {
            return false;
        }
        body.append(data, size);
        return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool ok = client->send(request, response, error);
    // Tested first, because a cancelled receiver also makes send fail and the general error would
    // hide the reason.
    if (tooLong) {
        out.error = "answer longer than " + std::to_string(cap) + " bytes";
        return out;
    }
    if (!ok || Clock::now() > deadline) {
        // A connection closed by the watchdog fails with some network error, so a passed deadline
        // is reported as the cause instead.
        out.error = Clock::now() > deadline ? "timed out" : httplib::to_string(error);
        return out;
    }
    out.status = response.status;
    // HTTP header names ignore case, so lower-case names let callers compare directly; repeated
    // headers stay separate entries.
    for (const auto& [name, value] : response.headers) {
        out.headers.emplace_back(lower(name), value);
    }
    out.body = std::move(body);
    return out;
}

} // namespace plugins

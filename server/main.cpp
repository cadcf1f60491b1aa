// pyrelith-server: the online game services (docs/services.md).
#include "server/Service.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unistd.h>

#ifndef PYRELITH_DEFAULT_GAME
// Used when no file named pyrelith lies beside the server's executable and --game is not given;
// the build may define another value.
#define PYRELITH_DEFAULT_GAME "pyrelith"
#endif
#ifndef PYRELITH_DEFAULT_ASSET_ROOT
#define PYRELITH_DEFAULT_ASSET_ROOT "assets"
#endif

namespace {

// Set by SIGTERM and SIGINT; a thread of main's stops the server (nothing else is safe in a
// signal handler, and a stop that came before the listening loop began would be lost).
std::atomic<bool> stopRequested{false};

void stop(int) {
    stopRequested = true;
}

// Goes to standard output for --help and to standard error after a mistake. The defaults are
// written out by hand, so a change to one in main or in VerifierLimits has to be repeated here.
const char* usage =
    "usage: pyrelith-server --db PATH|postgresql://... [options]\n"
    "  --db PATH                SQLite file (made when missing; WAL), or a postgresql:// address\n"
    "  --ranks redis://HOST:PORT  keep the rank index in Redis (several nodes on one PostgreSQL)\n"
    "  --host ADDRESS           address to listen on (default 127.0.0.1)\n"
    "  --port N                 port (0: any free one); the server prints \"listening HOST PORT\"\n"
    "  --verifiers N            verifier processes at once (default: one per core)\n"
    "  --game PATH              the game executable the verifiers run\n"
    "  --assets DIR             the asset root (its level file is the one runs are verified on)\n"
    "  --accept-build ID        verify runs of this build too (repeatable)\n"
    "  --explicit-achievement ID  an achievement no run carries, unlocked by request (repeatable)\n"
    "  --verify-cpu SECONDS     CPU seconds per verification (default 10)\n"
    "  --verify-memory MIB      address space per verification (default 512)\n"
    "  --verify-wall SECONDS    wall-clock seconds per verification (default 30)\n"
    "  --ticket-lifetime SECONDS  (default 86400)\n"
    "  --step-margin SECONDS    game time a run may last beyond its level's script (default 600)\n"
    "  --db-connections N       store connections (PostgreSQL, Redis; default: one per request thread and verifier)\n"
    "  --threads N              request threads (default 32)\n"
    "  --node NAME              this node's name in the runs it claims (default host:pid)\n"
    "  --rate-player N          requests a minute per player (default 600)\n"
    "  --rate-address N         requests a minute per address (default 1200)\n"
    "  --rate-accounts N        accounts and link tries a minute per address (default 10)\n"
    "  --rate-runs N            tickets and runs a minute per player (default 30)\n"
    "  --trust-proxy            take client addresses from X-Forwarded-For (behind a proxy only)\n"
    "  --test-clock             tests only: POST /api/v1/test/clock moves the service's clock\n";

// Accepts a decimal number that fills the whole text and lies within min and max; otherwise
// returns false and leaves `out` alone. errno is cleared first because strtoll sets it on overflow
// but does not reset it. For "80x" the parse stops at the x, so `*end` is not zero and the text is
// refused; for an empty text `end` equals `text`.
bool number(const char* text, long long min, long long max, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || !end || *end || end == text || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

// Resolves /proc/self/exe to the real path of the running program, so a start through a symbolic
// link still looks in the folder of the actual file. An unreadable link or a missing neighbour
// gives the fallback, without an exception.
std::string siblingOrDefault(const char* argv0, const std::string& name, const std::string& fallback) {
    std::error_code ec;
    const auto self = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / name;
        if (std::filesystem::exists(beside, ec)) {
            return beside.string();
        }
    }
    return fallback;
}

} // namespace

// Startup goes from options to store, migrations, rank index, rate limits, levels, the bound port,
// and last the verifiers and the listening loop. A failed step ends the program before the next
// begins. Exit code 2 means a bad command line, 1 a failed start, 0 a normal stop or --help.
int main(int argc, char** argv) {
    server::ServiceOptions options;
    std::string db;
    std::string ranks;
    std::string host = "127.0.0.1";
    // -1 means not given, since 0 is a valid request for any free port.
    long long port = -1;
    long long connections = 0; // one per request thread and verifier unless given
    long long threads = 32;
    // hardware_concurrency may return 0 when the count is unknown; at least one verifier is the
    // default then.
    options.verifiers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.game = siblingOrDefault(argv[0], "pyrelith", PYRELITH_DEFAULT_GAME);
    options.assets = PYRELITH_DEFAULT_ASSET_ROOT;
    // The last byte is never handed to gethostname and stays zero, so a name cut at 63 characters
    // is still terminated. The pid added below tells apart two servers on one host.
    char hostname[64] = "node";
    ::gethostname(hostname, sizeof hostname - 1);
    options.node = std::string(hostname) + ":" + std::to_string(::getpid());

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read it as an
        // option. `out` points into argv, which lives as long as the program.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                std::cerr << "pyrelith-server: " << a << " needs a value\n" << usage;
                std::exit(2);
            }
            out = argv[++i];
        };
        // Returns only with a number in range and exits with 2 otherwise. The narrowing casts to
        // int below rely on the small maximums passed here.
        auto integer = [&](long long min, long long max, long long& out) {
            const char* v = nullptr;
            value(v);
            if (!number(v, min, max, out)) {
                std::cerr << "pyrelith-server: " << a << " takes a whole number from " << min << " to " << max << "\n";
                std::exit(2);
            }
        };
        const char* v = nullptr;
        long long n = 0;
        if (a == "--db") {
            value(v);
            db = v;
        } else if (a == "--ranks") {
            value(v);
            ranks = v;
        } else if (a == "--host") {
            value(v);
            host = v;
        } else if (a == "--port") {
            integer(0, 65535, port);
        } else if (a == "--verifiers") {
            integer(0, 1024, n);
            options.verifiers = static_cast<int>(n);
        } else if (a == "--game") {
            value(v);
            options.game = v;
        } else if (a == "--assets") {
            value(v);
            options.assets = v;
        } else if (a == "--accept-build") {
            value(v);
            options.extraBuilds.emplace_back(v);
        } else if (a == "--explicit-achievement") {
            value(v);
            options.explicitAchievements.emplace_back(v);
        } else if (a == "--verify-cpu") {
            integer(1, 3600, n);
            options.limits.cpuSeconds = static_cast<int>(n);
        } else if (a == "--verify-memory") {
            integer(16, 65536, n);
            // MiB to bytes: 512 << 20 is 536870912. The largest value, 65536, gives 68719476736,
            // which needs the 64-bit `n`.
            options.limits.addressSpaceBytes = n << 20;
        } else if (a == "--verify-wall") {
            integer(1, 3600, n);
            options.limits.wallSeconds = static_cast<int>(n);
        } else if (a == "--ticket-lifetime") {
            integer(60, 86400 * 30, n);
            options.ticketLifetime = n;
        } else if (a == "--step-margin") {
            integer(0, 86400, n);
            options.stepMarginSeconds = n;
        } else if (a == "--db-connections") {
            // The minimum of 1 keeps 0 free as the mark for a count that was not given.
            integer(1, 1000, connections);
        } else if (a == "--threads") {
            integer(1, 1024, threads);
        } else if (a == "--node") {
            value(v);
            options.node = v;
        } else if (a == "--rate-player" || a == "--rate-address" || a == "--rate-accounts" || a == "--rate-runs") {
            // The conditional yields the chosen field itself, so one assignment serves four
            // options. This works only while the four fields have the same type.
            integer(1, 100000000, n);
            (a == "--rate-player"    ? options.ratePerPlayer
             : a == "--rate-address" ? options.ratePerAddress
             : a == "--rate-accounts" ? options.rateAccounts
                                      : options.rateRuns) = static_cast<double>(n);
        } else if (a == "--trust-proxy") {
            options.trustProxy = true;
        } else if (a == "--test-clock") {
            options.testClock = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else {
            std::cerr << "pyrelith-server: unknown option " << a << "\n" << usage;
            return 2;
        }
    }
    if (db.empty() || port < 0) {
        std::cerr << "pyrelith-server: give --db and --port\n" << usage;
        return 2;
    }
    // Worked out after the loop because --threads and --verifiers may come in any order. With 32
    // threads and 8 verifiers it gives 40.
    if (connections == 0) {
        connections = threads + options.verifiers;
    }
    std::string error;
    auto store = server::openDb(db, static_cast<int>(connections), error);
    if (!store) {
        std::cerr << "pyrelith-server: " << error << "\n";
        return 1;
    }
    // A throw here ends the start before the service exists or a port is bound.
    try {
        store->migrate();
    } catch (const std::exception& e) {
        std::cerr << "pyrelith-server: migrations failed: " << e.what() << "\n";
        return 1;
    }
    std::unique_ptr<server::RankIndex> index;
    if (ranks.empty()) {
        index = server::makeMemoryRankIndex();
    } else {
        index = server::makeRedisRankIndex(ranks, static_cast<int>(connections), error);
        if (!index) {
            std::cerr << "pyrelith-server: " << error << "\n";
            return 1;
        }
    }
    // With Redis, the rate limits count in it, for every node at once.
    std::unique_ptr<server::RateLimits> limits;
    // Without --ranks `limits` stays null, and the service is constructed with that null.
    if (!ranks.empty()) {
        limits = server::makeRedisRateLimits(ranks, static_cast<int>(connections), error);
        if (!limits) {
            std::cerr << "pyrelith-server: " << error << "\n";
            return 1;
        }
    }
    // The store, index and limits move into the service; the local pointers are null from here on.
    server::Service service(std::move(store), std::move(index), options, std::move(limits));
    if (!service.loadLevels(error)) {
        std::cerr << "pyrelith-server: " << error << "\n";
        return 1;
    }
    httplib::Server http;
    // cpp-httplib listens with a backlog of 5: players (or a proxy's connections) arriving at once
    // would wait a second for their SYN to be sent again. The backlog is raised once bound.
    int listening = -1;
    // This callback replaces the library's own default, so it has to call default_socket_options
    // itself. It runs during the bind below and notes the descriptor, which the library does not
    // otherwise hand out here.
    http.set_socket_options([&listening](int socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    // The server calls this when its loop starts and takes ownership of the pool. `threads` is
    // captured by value.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // 512 << 10 is 524288 bytes; a request with a larger body is refused.
    http.set_payload_max_length(512u << 10);
    http.set_tcp_nodelay(true);
    // These timeouts, in seconds, bound how long a slow or idle client can hold one of the pool's
    // threads.
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    service.install(http);
    int bound = 0;
    // bind_to_any_port returns the port it got or a negative number, bind_to_port only a bool.
    // Both are brought to one form: a positive port, or -1 on failure.
    if (port == 0) {
        bound = http.bind_to_any_port(host);
    } else {
        bound = http.bind_to_port(host, static_cast<int>(port)) ? static_cast<int>(port) : -1;
    }
    if (bound <= 0) {
        std::cerr << "pyrelith-server: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    // Calling listen again on a socket that already listens just changes its backlog.
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    // Started after the bind, so a port already in use ends the program with no verifiers to stop.
    service.startVerifiers();
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    // A write to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> serving{true};
    // Looks at the flag every 20 ms, so a signal takes about that long to act. It uses `http` and
    // `serving` by reference and must be joined before they go out of scope.
    std::thread stopper([&] {
        while (serving) {
            if (stopRequested) {
                http.stop(); // again until the loop has seen it
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Prints the port really bound, which a caller using --port 0 cannot know otherwise. endl
    // flushes, so a program reading through a pipe gets the line at once.
    std::cout << "listening " << host << " " << bound << std::endl;
    // Blocks until the stopper calls stop or the loop fails. Then `serving` lets the stopper end,
    // and the verifiers stop last, when no more requests are being served.
    http.listen_after_bind();
    serving = false;
    stopper.join();
    service.stopVerifiers();
    return 0;
}

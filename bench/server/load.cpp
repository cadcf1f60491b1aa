// bench_server_load: a load generator of its own for pyrelith-server. It fills a store with a
// million players, starts the server on it (127.0.0.1, a free port) and measures, from several
// client threads on kept-alive connections:
//   leaderboard reads (top 10, 5 around the player, the player's rank), run submissions with the
//   verifiers off, save reads and writes, verification throughput, and on PostgreSQL + Redis the
//   read throughput of one API node against two.
// On SQLite by default; on PostgreSQL and Redis when run by tests/server/with-postgres-redis.
//   bench_server_load [--players N] [--seconds S] [--clients C] [--verifiers V] [--level L]
//                     [--scale-clients C] [--scale-rounds R] [--scale-only 1]
//                     [--node-cpus LIST] [--node2-cpus LIST] [--client-cpus LIST]
// The CPU lists (as taskset takes them) pin the two API nodes of the scaling measurement and the
// load generator's own threads, so that the clients do not take the nodes' CPUs; PostgreSQL and
// Redis get what the benchmark was started on (taskset -c LIST tests/server/with-postgres-redis ...).
#include "server/Db.h"
#include "tests/server/ServerLaunch.h"

#include <httplib.h>
#include <openssl/sha.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Writes two lowercase digits per byte, high half first: 0xa7 becomes "a7".
std::string hex(const unsigned char* d, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

// Gives the 64-digit form kept in the tokens table. The clients send the plain token, so the fill
// must hash exactly the text that tokenOf returns.
std::string sha256Hex(const std::string& t) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(t.data()), t.size(), d);
    return hex(d, sizeof d);
}

// Reads in binary mode so that replay bytes arrive unchanged. A file that can't be opened yields
// an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wall-clock time for the timestamps written to the store; durations use the steady Clock instead,
// which clock adjustments can't disturb.
int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The id is computed from the index, so the fill and the requests name the same player without a
// lookup table. playerId(255) is "p_" followed by 32 hex digits ending in 0ff.
std::string playerId(int i) {
    char b[40];
    std::snprintf(b, sizeof b, "p_%032x", i);
    return b;
}

// Derived from the index like playerId, as 64 hex digits of i + 1, so client threads can rebuild a
// player's token at any time.
std::string tokenOf(int i) {
    char b[80];
    std::snprintf(b, sizeof b, "%064x", i + 1);
    return b;
}

/// A server process with the benchmark's options (rate limits far above the load), killed with
/// the benchmark.
std::unique_ptr<serverlaunch::ServerProcess> launch(std::vector<std::string> options, const std::string& cpus) {
    // The options were passed by value, so these additions don't reach the caller's list.
    options.insert(options.end(), {"--rate-player", "100000000", "--rate-address", "100000000", "--rate-runs",
                                   "100000000"});
    auto server = std::make_unique<serverlaunch::ServerProcess>();
    std::string error;
    // A server that doesn't start ends the whole program, so callers can use the returned pointer
    // without a check.
    if (!server->start(options, error, cpus)) {
        std::cerr << error << "\n";
        std::exit(1);
    }
    return server;
}

// Only requests answered with a 2xx status have a time in ms; the rest are counted in failures.
// Rates and percentiles therefore describe successful requests alone.
struct Stats {
    std::vector<double> ms;
    double seconds = 0;
    int failures = 0;

    // Sorts the times in place and picks by rank. With 200 samples, 0.99 gives index 198, while
    // 1.0 gives 200 and is clamped to 199, the maximum.
    double pct(double p) {
        if (ms.empty()) {
            return 0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
    }
    // The rate divides by the measured seconds, not by the requested duration, because the last
    // requests finish after the deadline.
    void print(const std::string& name) {
        const double n = static_cast<double>(ms.size());
        std::printf("%-34s %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  (%zu requests, %d failed)\n",
                    name.c_str(), n / seconds, pct(0.5), pct(0.99), pct(1.0), ms.size(), failures);
        std::fflush(stdout);
    }
};

/// `clients` threads, each calling `request(thread, client)` until `seconds` pass (or it returns false).
Stats drive(const std::vector<int>& ports, int clients, double seconds,
            const std::function<int(int, httplib::Client&, int64_t)>& request) {
    Stats all;
    std::mutex m;
    // One counter is shared by all threads of this call, so every request gets its own number n,
    // starting at 0. The callbacks derive the player from it.
    std::atomic<int64_t> counter{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            // Threads are dealt out to the ports in turn: 32 clients on two ports put 16 on each.
            // The client lives as long as its thread, so its connection can be reused between
            // requests.
            httplib::Client cli("127.0.0.1", ports[static_cast<std::size_t>(t) % ports.size()]);
            cli.set_keep_alive(true);
            // Without this, small writes could wait for earlier ones to be acknowledged, and that
            // delay would show up in the latencies.
            cli.set_tcp_nodelay(true);
            cli.set_read_timeout(30, 0);
            // Times are collected per thread and merged once at the end, so the lock is not taken
            // between requests.
            std::vector<double> mine;
            int failures = 0;
            // The deadline is checked only between requests, so one already under way is finished
            // and counted.
            while (Clock::now() < end) {
                const int64_t n = counter++;
                const auto t0 = Clock::now();
                const int status = request(t, cli, n);
                // A negative status means the callback has nothing left to send: this thread stops
                // without recording a failure. Callbacks return 0 when no response came, which
                // counts as failed below.
                if (status < 0) {
                    break;
                }
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (status >= 200 && status < 300) {
                    mine.push_back(ms);
                } else {
                    ++failures;
                }
            }
            std::lock_guard lock(m);
            all.ms.insert(all.ms.end(), mine.begin(), mine.end());
            all.failures += failures;
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Taken after the joins, so it includes the requests that ran past the deadline.
    all.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return all;
}

httplib::Headers auth(int player) {
    return {{"Authorization", "Bearer " + tokenOf(player)}};
}

} // namespace

// Runs in phases that build on each other: record one game, fill the store, load a node without
// verifiers, let a pool verify the runs just submitted, and on PostgreSQL compare one node with
// two. The verification phase depends on the submissions having left pending runs behind.
int main(int argc, char** argv) {
    int players = 1000000;
    int known = 20000; // players with tokens the clients use
    double seconds = 10;
    int clients = 8;
    int verifiers = 3;
    int level = 4;
    int scaleClients = 32;
    int scaleRounds = 3;
    bool scaleOnly = false;
    std::string nodeCpus;
    std::string node2Cpus;
    std::string clientCpus;
    // Options come as name and value pairs, so the loop advances by two. Every value also goes
    // through atoi; the CPU lists ignore that number and use the text.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--node-cpus") nodeCpus = argv[i + 1];
        else if (a == "--node2-cpus") node2Cpus = argv[i + 1];
        else if (a == "--client-cpus") clientCpus = argv[i + 1];
        else if (a == "--scale-clients") scaleClients = v;
        else if (a == "--scale-rounds") scaleRounds = v;
        else if (a == "--scale-only") scaleOnly = v != 0;
        else if (a == "--players") players = v;
        else if (a == "--seconds") seconds = v;
        else if (a == "--clients") clients = v;
        else if (a == "--verifiers") verifiers = v;
        else if (a == "--level") level = v;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    // Each token and ticket must belong to a player that exists, so --players 500 lowers known to
    // 500. The requests take their player modulo known, which therefore has to be at least 1.
    known = std::min(known, players);
    if (!clientCpus.empty()) {
        cpu_set_t set;
        // Process id 0 pins the calling thread, and threads created later inherit its CPUs. This
        // has to happen before drive starts its clients.
        if (!serverlaunch::parseCpus(clientCpus, set) || ::sched_setaffinity(0, sizeof set, &set) != 0) {
            std::cerr << "--client-cpus " << clientCpus << ": not CPUs of this machine\n";
            return 2;
        }
    }
    // Each submission uses up one ticket, so this caps the submissions of a whole run; once they
    // are gone the clients stop early.
    const int maxTickets = 60000;
    const serverlaunch::StoreChoice stores;
    const bool onPostgres = stores.onPostgres();
    char folderName[] = "/tmp/pyrelith-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the name is a writable array and
    // not a string literal.
    const std::string folder = ::mkdtemp(folderName);
    std::string target = folder + "/services.sqlite";
    std::vector<std::string> storeOptions;
    if (onPostgres) {
        std::string error;
        target = serverlaunch::freshPostgresDatabase(stores, "bench", error);
        if (target.empty()) {
            std::cerr << error << "\n";
            return 1;
        }
        // The same options go to every node launched below, so all phases and both scaling nodes
        // work on one store.
        storeOptions = {"--db", target, "--ranks", stores.redis};
    } else {
        storeOptions = {"--db", target};
    }
    // Line buffering lets each result appear at once even when the output goes to a file or a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("store: %s; %d players, %d clients, %.0f s per measurement, machine: %u cores\n",
                onPostgres ? "PostgreSQL 15 + Redis 7" : "SQLite (WAL)", players, clients, seconds,
                std::thread::hardware_concurrency());

    // A 3-minute run of the last level, recorded by the game: every ticket below carries its seed.
    const uint32_t seed = 12345;
    const std::string record = folder + "/run.replay";
    std::filesystem::create_directories(folder + "/data");
    const std::string cmd = std::string(PYRELITH_BINARY_DIR "/src/pyrelith --headless --autopilot --level ") +
                            std::to_string(level) + " --ship 0 --seed " + std::to_string(seed) + " --data-dir " + folder +
                            "/data --record " + record + " --report > " + folder + "/report.json";
    if (std::system(cmd.c_str()) != 0) {
        std::cerr << "recording failed: " << cmd << "\n";
        return 1;
    }
    // The final score is read from the game's own report, so every submission claims the score
    // that belongs to the recorded replay.
    rapidjson::Document report;
    const std::string reportText = readFile(folder + "/report.json");
    report.Parse(reportText.c_str());
    const int64_t finalScore = report["game"]["final_score"].GetInt64();
    const double runSeconds = report["seconds"].GetDouble();
    const std::string replay = readFile(record);
    // The replay is compressed and then base64-encoded because it travels inside a JSON string.
    // This is done once here, so the cost stays out of the submission timings.
    const std::string compressed = serverlaunch::compress(replay, 9);
    const std::string replayB64 = serverlaunch::base64(compressed);
    std::printf("recorded run: level %d, %.1f s of game, replay %zu bytes, %zu compressed\n", level, runSeconds,
                replay.size(), compressed.size());

    // The store: players with totals and level bests, tokens and tickets for the clients.
    {
        // The filler's db is local to this block and goes out of scope before the first server is
        // launched.
        const auto t0 = Clock::now();
        std::string error;
        auto db = server::openDb(target, 2, error);
        if (!db) {
            std::cerr << error << "\n";
            return 1;
        }
        db->migrate();
        // The fixed seed gives every run the same sequence of scores; the timestamps still move
        // with the current time.
        std::mt19937_64 rng(7);
        const int64_t now = nowSeconds();
        const std::string periods[3] = {
            "all", "w" + std::to_string(now - ((now - 4 * 86400) % (7 * 86400))), "d" + std::to_string(now - now % 86400)};
        // Rows per INSERT statement. Each value is a bound parameter, so a full level_bests
        // statement carries 400 * 5 = 2000 of them and a tickets statement 400 * 9 = 3600.
        constexpr int chunk = 400;
        std::unique_ptr<server::Transaction> tx;
        for (int first = 0; first < players; first += chunk) {
            // An empty tx means the previous group was committed, or that this is the first chunk.
            // Otherwise the chunk joins the open transaction.
            if (!tx) {
                tx = db->begin(); // 40 statements' worth of rows per commit
            }
            const int last = std::min(players, first + chunk);
            std::string p = "INSERT INTO players (id, created_at) VALUES ";
            std::string t = "INSERT INTO totals (player_id, period, score, at) VALUES ";
            std::string b = "INSERT INTO level_bests (player_id, level, period, score, at) VALUES ";
            server::Params pp;
            server::Params tp;
            server::Params bp;
            for (int i = first; i < last; ++i) {
                const std::string id = playerId(i);
                const int64_t score = static_cast<int64_t>(rng() % 400000);
                const int64_t at = now - static_cast<int64_t>(rng() % 86400);
                const std::string period = periods[i % 3];
                // Returns the placeholder for the next value, so it must be called before that
                // value is appended. For players the first row becomes ($1,$2) and the second
                // ($3,$4).
                auto n = [](server::Params& v) { return "$" + std::to_string(v.size() + 1); };
                p += (i > first ? "," : "") + ("(" + n(pp));
                pp.emplace_back(id);
                p += "," + n(pp) + ")";
                pp.emplace_back(now);
                t += (i > first ? "," : "") + ("(" + n(tp));
                tp.emplace_back(id);
                t += "," + n(tp);
                tp.emplace_back(std::string("all"));
                t += "," + n(tp);
                tp.emplace_back(score);
                t += "," + n(tp) + ")";
                tp.emplace_back(at);
                b += (i > first ? "," : "") + ("(" + n(bp));
                bp.emplace_back(id);
                b += "," + n(bp);
                bp.emplace_back(int64_t{level});
                b += "," + n(bp);
                bp.emplace_back(std::string("all"));
                b += "," + n(bp);
                // The same score and time go into totals and level_bests, so a player's total
                // agrees with their single level result.
                bp.emplace_back(score);
                b += "," + n(bp) + ")";
                bp.emplace_back(at);
                (void)period;
            }
            tx->query(p, pp);
            tx->query(t, tp);
            tx->query(b, bp);
            // Commits after chunks 39, 79 and so on, which is 16,000 players at a time. The second
            // condition catches the rest: a million players make 2,500 chunks, 62 full groups and
            // a last one of 20.
            if ((first / chunk) % 40 == 39 || last == players) {
                tx->commit();
                // Clearing the pointer is what makes the next chunk begin a new transaction.
                tx.reset();
            }
        }
        std::printf("players filled in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
        for (int first = 0; first < known; first += chunk) {
            tx = db->begin();
            std::string sql = "INSERT INTO tokens (hash, player_id, created_at) VALUES ";
            server::Params ps;
            for (int i = first; i < std::min(known, first + chunk); ++i) {
                sql += (i > first ? "," : "") + ("($" + std::to_string(ps.size() + 1) + ",$" +
                                                 std::to_string(ps.size() + 2) + ",$" + std::to_string(ps.size() + 3) + ")");
                // Stores the hash of the token, while auth sends the token itself.
                ps.emplace_back(sha256Hex(tokenOf(i)));
                ps.emplace_back(playerId(i));
                ps.emplace_back(now);
            }
            tx->query(sql, ps);
            tx->commit();
            tx.reset();
        }
        // Tickets issued long enough ago that the run is not early.
        const int tickets = maxTickets;
        for (int first = 0; first < tickets; first += chunk) {
            tx = db->begin();
            std::string sql = "INSERT INTO tickets (id, player_id, seed, level, ship, swipe, star_balance, issued_at, "
                              "expires_at) VALUES ";
            server::Params ps;
            for (int i = first; i < std::min(tickets, first + chunk); ++i) {
                std::string row = "(";
                // The values follow the column order of the INSERT above. Ticket i belongs to
                // player i % known, and the submission below signs in with the same formula, so
                // each ticket is presented by its owner.
                const server::Param values[] = {std::string("t_bench") + std::to_string(i), playerId(i % known),
                                                int64_t{seed}, int64_t{level}, int64_t{0}, int64_t{0}, int64_t{0},
                                                now - 3600, now + 86400};
                for (const auto& v : values) {
                    // The row text is longer than its opening bracket once it has a value, which
                    // decides the comma. Numbering goes on across rows: with nine values each, the
                    // second row starts at $10.
                    row += (row.size() > 1 ? ",$" : "$") + std::to_string(ps.size() + 1);
                    ps.push_back(v);
                }
                sql += (i > first ? "," : "") + row + ")";
            }
            tx->query(sql, ps);
            tx->commit();
            tx.reset();
        }
 std::printf("store filled in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
    }

    std::mt19937 pick(3);
    // Kept apart from drive's own request number so that each ticket is taken exactly once,
    // whichever thread asks.
    std::atomic<int64_t> ticketCounter{0};
    // --- one node, verifiers off ---
    if (!scaleOnly) {
        std::vector<std::string> opts = storeOptions;
        // With no verifiers the submitted runs stay pending, so this phase measures accepting them
        // and leaves the work for the verification phase.
        opts.insert(opts.end(), {"--verifiers", "0"});
        auto node = launch(opts, "");
        const std::vector<int> ports = {node->port};
        {
            // The first read pays for loading the board and gets a longer timeout. Doing it here
            // keeps that cost out of the percentiles that follow.
            httplib::Client warm("127.0.0.1", node->port);
            warm.set_read_timeout(120, 0);
            const auto t0 = Clock::now();
            auto r = warm.Get("/api/v1/leaderboards/leaderboard_high_scores", auth(0));
            std::printf("first board read (the rank index loads %d entries): %.2f s, status %d\n", players,
                        std::chrono::duration<double>(Clock::now() - t0).count(), r ? r->status : -1);
        }
        auto read = [&](int t, httplib::Client& cli, int64_t n) {
            // Multiplying by 7919 spreads neighbouring requests over the players: with 20,000
            // known and t = 0, request 1 asks for player 7919 and request 3 for 23757 % 20000 =
            // 3757. The product is 64-bit, so it does not overflow int.
            const int player = static_cast<int>((n * 7919 + t) % known);
            auto r = cli.Get("/api/v1/leaderboards/leaderboard_high_scores?top=10&around=5", auth(player));
            return r ? r->status : 0;
        };
        Stats reads = drive(ports, clients, seconds, read);
        reads.print("leaderboard read (top 10, around 5)");

        Stats submissions = drive(ports, clients, seconds, [&](int, httplib::Client& cli, int64_t) {
            const int64_t i = ticketCounter++;
            // The counter runs past the limit once per thread, and each thread then ends its loop
            // through the negative status.
            if (i >= maxTickets) {
                return -1;
            }
            // The run id carries the ticket number, so no two submissions share one. The text can
            // be joined by hand because base64 has no character that JSON must escape.
            const std::string body = "{\"run_id\":\"bench-run-" + std::to_string(i) + "\",\"ticket\":\"t_bench" +
                                     std::to_string(i) + "\",\"score\":" + std::to_string(finalScore) +
                                     ",\"replay\":\"" + replayB64 + "\"}";
            auto r = cli.Post("/api/v1/runs", auth(static_cast<int>(i % known)), body, "application/json");
            return r ? r->status : 0;
        });
        submissions.print("run submission (no verification)");

        // The last version the server acknowledged for each player, with 0 meaning no save yet.
        // Threads use it without a lock, which relies on no two of them sharing a player.
        std::vector<int64_t> versions(static_cast<std::size_t>(known), 0);
        // Uses a file from the recorded game's data directory as the save content; it is read and
        // encoded once, before the timing starts.
        const std::string save = readFile(folder + "/data/localisation.xls");
        const std::string saveBody = "{\"data\":\"" + serverlaunch::base64(save) + "\"}";
        Stats writes = drive(ports, clients, seconds, [&](int t, httplib::Client& cli, int64_t n) {
            // Each client thread writes its own players' saves.
            const int player = static_cast<int>((n / clients * clients + t) % known);
            // Rounding n down to a multiple of clients and adding t keeps a thread on its own
            // players: with 8 clients, thread 3 and n = 21 give 16 + 3 = 19. The split survives
            // the modulo as long as known is a multiple of clients, as 20,000 is of 8.
            auto& v = versions[static_cast<std::size_t>(player)];
            httplib::Headers h = auth(player);
            // The first write asks for creation only if nothing is there; later ones replace
            // exactly the version this client last saw. A mismatch then shows as a failed request.
            if (v == 0) {
                h.emplace("If-None-Match", "*");
            } else {
                h.emplace("If-Match", "\"" + std::to_string(v) + "\"");
            }
            auto r = cli.Put("/api/v1/saves/GameSave", h, saveBody, "application/json");
            if (r && r->status == 200) {
                // The version is counted here and not read from the response, which relies on each
                // accepted write raising it by one. A failed write leaves it as it was.
                ++v;
            }
            return r ? r->status : 0;
        });
        writes.print("save write (If-Match)");
        Stats saveReads = drive(ports, clients, seconds, [&](int t, httplib::Client& cli, int64_t n) {
            const int player = static_cast<int>((n * 31 + t) % known);
            auto r = cli.Get("/api/v1/saves/GameSave", auth(player));
            // Players whose save was never written answer 404. That is still a completed lookup,
            // so it is counted as a success.
            return r ? (r->status == 404 ? 200 : r->status) : 0;
        });
        saveReads.print("save read");
    }

    // --- verification: the runs submitted above, replayed by the pool ---
    if (!scaleOnly) {
        std::string error;
        auto db = server::openDb(target, 1, error);
        // Each call opens a new transaction, so the second count sees what the verifiers have
        // committed since the first.
        auto pending = [&] {
            auto tx = db->begin();
            const auto rows = tx->query("SELECT COUNT(*) FROM runs WHERE status = 'pending'");
            tx->commit();
            return rows[0].integer(0);
        };
        // Counted before the launch, because the pool may start on the runs as soon as the server
        // is up.
        const int64_t before = pending();
        std::vector<std::string> opts = storeOptions;
        opts.insert(opts.end(), {"--verifiers", std::to_string(verifiers)});
        auto node = launch(opts, "");
        const auto t0 = Clock::now();
        // The window is twice the usual measurement time, and the real elapsed time is taken
        // afterwards for the rate.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * 2));
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        // Nothing is submitted during this phase, so the drop in pending runs is the number
        // finished. If 600 finish in 20 s with 3 verifiers, that makes 10 runs per second for
        // each.
        const int64_t done = before - pending();
        auto tx = db->begin();
        const auto accepted = tx->query("SELECT COUNT(*) FROM runs WHERE status = 'accepted'");
        tx->commit();
        std::printf("verification: %lld runs of %.0f s game in %.1f s by %d verifiers: %.2f runs/s per verifier "
                    "(%lld accepted)\n",
                    static_cast<long long>(done), runSeconds, elapsed, verifiers,
                    static_cast<double>(done) / elapsed / verifiers, static_cast<long long>(accepted[0].integer(0)));
    }

    // --- two API nodes on one PostgreSQL: the same clients against one node, then split over two ---
    if (onPostgres) {
        std::vector<std::string> opts = storeOptions;
        // Verifiers are off here too, so that replaying leftover runs doesn't compete with the
        // reads for CPU time.
        opts.insert(opts.end(), {"--verifiers", "0"});
        auto a = launch(opts, nodeCpus);
        auto b = launch(opts, node2Cpus);
        auto read = [&](int t, httplib::Client& cli, int64_t n) {
            const int player = static_cast<int>((n * 7919 + t) % known);
            auto r = cli.Get("/api/v1/leaderboards/leaderboard_high_scores?top=10&around=5", auth(player));
            return r ? r->status : 0;
        };
        std::printf("scaling: %d clients; nodes on CPUs %s and %s, clients on %s\n", scaleClients,
                    nodeCpus.empty() ? "(any)" : nodeCpus.c_str(), node2Cpus.empty() ? "(any)" : node2Cpus.c_str(),
                    clientCpus.empty() ? "(any)" : clientCpus.c_str());
        // Each node is asked directly, since a request to one would not warm the other.
        for (int port : {a->port, b->port}) {
            httplib::Client warm("127.0.0.1", port); // the board loaded once
            warm.set_read_timeout(120, 0);
            warm.Get("/api/v1/leaderboards/leaderboard_high_scores", auth(0));
        }
        // The result is dropped; these two seconds only bring both nodes up to speed under the
        // load they are about to be measured with.
        drive({a->port, b->port}, scaleClients, 2, read); // warm both nodes' connections
        std::vector<double> ratios;
        for (int round = 0; round < scaleRounds; ++round) {
            // Both measurements of a round use the same number of clients and follow each other
            // directly, so slow changes on the machine affect them about equally.
            Stats one = drive({a->port}, scaleClients, seconds, read);
            one.print("read, one node");
            Stats two = drive({a->port, b->port}, scaleClients, seconds, read);
            two.print("read, two nodes");
            // Compares successful requests per second: 18,000 on two nodes against 10,000 on one
            // gives 1.80.
            ratios.push_back((static_cast<double>(two.ms.size()) / two.seconds) /
                             (static_cast<double>(one.ms.size()) / one.seconds));
            std::printf("two nodes / one node: %.2fx\n", ratios.back());
        }
        // After sorting, the front is the worst round and the back the best, which shows the
        // spread. With zero rounds the list is empty and nothing is printed.
        std::sort(ratios.begin(), ratios.end());
        if (!ratios.empty()) {
            std::printf("two nodes / one node over %d rounds: %.2fx to %.2fx\n", scaleRounds, ratios.front(),
                        ratios.back());
        }
    }
    std::error_code ec;
    // The error_code form doesn't throw for a file it can't remove, so a failed cleanup doesn't
    // spoil a finished benchmark.
    std::filesystem::remove_all(folder, ec);
    return 0;
}

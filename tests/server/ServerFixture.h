#pragma once

// pyrelith-server for a test (ServerLaunch.h starts it), a device speaking the API through
// cpp-httplib's client, and runs recorded by the game itself.

#include "tests/server/ServerLaunch.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace servertest {

using serverlaunch::base64;
using serverlaunch::compress;
using serverlaunch::StoreChoice;

/// A fresh, empty store for one test: a new PostgreSQL database and an emptied Redis, or nothing
/// to do for SQLite (each server gets its own file).
inline std::string freshPostgresDatabase(const StoreChoice& store) {
    static std::atomic<int> counter{0};
    std::string error;
    const std::string address = serverlaunch::freshPostgresDatabase(
        store, "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++), error);
    EXPECT_FALSE(address.empty()) << error;
    return address;
}

/// One pyrelith-server for a test, with the test clock and two verifiers.
class ServerProcess {
public:
    /// `db`: the --db value; extra options after it.
    ServerProcess(const std::string& db, const std::string& ranks, std::vector<std::string> extra = {}) {
        start(db, ranks, std::move(extra));
    }

    void start(const std::string& db, const std::string& ranks, std::vector<std::string> extra) {
        _db = db;
        _ranks = ranks;
        _extra = extra;
        std::vector<std::string> options = {"--db", db, "--test-clock", "--verifiers", "2"};
        if (!ranks.empty()) {
            options.insert(options.end(), {"--ranks", ranks});
        }
        options.insert(options.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(_process.start(options, error)) << error;
        port = _process.port;
    }

    void stop(int signal) { _process.stop(signal); }

    /// kill -9, then the same server again on the same store.
    void killAndRestart() {
        stop(SIGKILL);
        start(_db, _ranks, _extra);
    }

    int port = 0;

private:
    serverlaunch::ServerProcess _process;
    std::string _db;
    std::string _ranks;
    std::vector<std::string> _extra;
};

struct Answer {
    int status = 0;
    std::string body;
    httplib::Headers headers;
    rapidjson::Document json;

    std::string error() const {
        return json.IsObject() && json.HasMember("error") && json["error"].IsString() ? json["error"].GetString() : "";
    }
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

/// A device: a client with (once it has one) a bearer token.
class Device {
public:
    explicit Device(int port) : _cli("127.0.0.1", port) {
        _cli.set_read_timeout(30, 0);
        _cli.set_keep_alive(true);
        _cli.set_tcp_nodelay(true);
    }

    std::string token;

    Answer call(const std::string& method, const std::string& path, const std::string& body = "",
                httplib::Headers headers = {}, const std::string& type = "application/json") {
        if (!token.empty() && !headers.count("Authorization")) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        httplib::Result r = method == "GET"   ? _cli.Get(("/api/v1" + path).c_str(), headers)
                            : method == "PUT" ? _cli.Put(("/api/v1" + path).c_str(), headers, body, type.c_str())
                                              : _cli.Post(("/api/v1" + path).c_str(), headers, body, type.c_str());
        Answer a;
        if (!r) {
            a.status = -1;
            return a;
        }
        a.status = r->status;
        a.body = r->body;
        a.headers = r->headers;
        if (!a.body.empty()) {
            a.json.Parse(a.body.c_str());
        }
        return a;
    }

    /// A new account on this device.
    void createAccount() {
        const Answer a = call("POST", "/accounts", "{}");
        ASSERT_EQ(a.status, 201) << a.body;
        token = a.json["token"].GetString();
        playerId = a.json["player_id"].GetString();
    }

    std::string playerId;
    /// The device's own data folder: its progress (star balance) carries from run to run.
    testfiles::TempFolder data;

private:
    httplib::Client _cli;
};

/// A run the game recorded on a ticket's values.
struct RecordedRun {
    std::string replay; ///< the replay file's bytes
    int64_t finalScore = 0;
    std::string report;
};

/// Plays the level headless with the autopilot on the ticket's seed, level and ship and records
/// it, on the data folder `dataDir` (a device's), or on a fresh one (star balance 0, swipe 0, as
/// a new player's ticket says).
inline RecordedRun recordRun(uint32_t seed, int level, int ship, const std::string& dataDir = "") {
    testfiles::TempFolder dir;
    const std::string data = dataDir.empty() ? dir / "data" : dataDir;
    const std::string cmd = std::string(PYRELITH_BINARY_DIR "/src/pyrelith --headless --autopilot --level ") +
                            std::to_string(level) + " --ship " + std::to_string(ship) + " --seed " + std::to_string(seed) +
                            " --data-dir " + data + " --record " + dir / "run.replay" + " --report > " +
                            dir / "report.json";
    std::filesystem::create_directories(data);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    RecordedRun run;
    run.replay = testfiles::readFile(dir / "run.replay");
    run.report = testfiles::readFile(dir / "report.json");
    rapidjson::Document doc;
    doc.Parse(run.report.c_str());
    EXPECT_TRUE(doc.IsObject() && doc.HasMember("game")) << run.report;
    if (doc.IsObject() && doc.HasMember("game")) {
        run.finalScore = doc["game"]["final_score"].GetInt64();
    }
    return run;
}

/// The progress file a fresh game writes: a valid saved game.
inline std::string progressImage(int level = 0) {
    testfiles::TempFolder dir;
    std::filesystem::create_directories(dir / "data");
    const std::string cmd = std::string(PYRELITH_BINARY_DIR "/src/pyrelith --headless --autopilot --level ") +
                            std::to_string(level) + " --ship 0 --seed 7 --data-dir " + dir / "data" + " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return testfiles::readFile(dir / "data/localisation.xls");
}

/// Rewrites a replay's checksum after an edit, as a forger would.
inline void reseal(std::string& bytes) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size() - 4));
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
}

inline std::string runBody(const std::string& runId, const std::string& ticket, int64_t score, const std::string& replay) {
    return "{\"run_id\":\"" + runId + "\",\"ticket\":\"" + ticket + "\",\"score\":" + std::to_string(score) +
           ",\"replay\":\"" + base64(compress(replay)) + "\"}";
}

} // namespace servertest

#pragma once

// Starts pyrelith-server processes on 127.0.0.1 and a free port for the server's tests and its
// benchmark, and prepares the stores they run on: a SQLite file of their own, or (when
// tests/server/with-postgres-redis started them) a fresh database of that script's PostgreSQL and
// its emptied Redis. No test framework here: callers check the errors.

#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <openssl/evp.h>
#include <sched.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace serverlaunch {

/// Standard base64, as request bodies carry bytes.
inline std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

/// A zlib stream of `bytes`, as a run's replay is sent.
inline std::string compress(const std::string& bytes, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), level);
    out.resize(size);
    return out;
}

/// Where the stores are: SQLite by default; PostgreSQL and Redis when the script that started them
/// says where (PYRELITH_TEST_POSTGRES = postgresql://USER@host:port, PYRELITH_TEST_REDIS).
struct StoreChoice {
    std::string postgres = std::getenv("PYRELITH_TEST_POSTGRES") ? std::getenv("PYRELITH_TEST_POSTGRES") : "";
    std::string redis = std::getenv("PYRELITH_TEST_REDIS") ? std::getenv("PYRELITH_TEST_REDIS") : "";
    bool onPostgres() const { return !postgres.empty(); }
};

/// Empties the Redis at redis://HOST:PORT; false with a reason when it cannot.
inline bool flushRedis(const std::string& address, std::string& error) {
    const std::string hostPort = address.substr(std::strlen("redis://"));
    const auto colon = hostPort.rfind(':');
    redisContext* r = redisConnect(hostPort.substr(0, colon).c_str(), std::atoi(hostPort.substr(colon + 1).c_str()));
    const bool ok = r && !r->err;
    if (ok) {
        freeReplyObject(redisCommand(r, "FLUSHALL"));
    } else {
        error = "redis " + address + ": " + (r ? r->errstr : "out of memory");
    }
    redisFree(r);
    return ok;
}

/// A new, empty database `name` on the PostgreSQL of `store` (an old one of that name dropped),
/// Redis emptied; its postgresql:// address, or "" with a reason.
inline std::string freshPostgresDatabase(const StoreChoice& store, const std::string& name, std::string& error) {
    PGconn* c = PQconnectdb((store.postgres + "/postgres").c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        error = std::string("postgresql: ") + PQerrorMessage(c);
        PQfinish(c);
        return "";
    }
    PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name).c_str()));
    PGresult* made = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
    if (!ok) {
        error = std::string("postgresql: ") + PQerrorMessage(c);
    }
    PQclear(made);
    PQfinish(c);
    if (!ok || (!store.redis.empty() && !flushRedis(store.redis, error))) {
        return "";
    }
    return store.postgres + "/" + name;
}

/// Parses a CPU list as taskset takes it ("0-3,8"); false when it is not one.
inline bool parseCpus(const std::string& list, cpu_set_t& set) {
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        end = end == std::string::npos ? list.size() : end;
        const std::string item = list.substr(at, end - at);
        at = end + 1;
        char* rest = nullptr;
        const long first = std::strtol(item.c_str(), &rest, 10);
        long last = first;
        if (*rest == '-') {
            last = std::strtol(rest + 1, &rest, 10);
        }
        if (item.empty() || *rest || first < 0 || last < first || last >= CPU_SETSIZE) {
            return false;
        }
        for (long cpu = first; cpu <= last; ++cpu) {
            CPU_SET(static_cast<int>(cpu), &set);
        }
    }
    return CPU_COUNT(&set) > 0;
}

/// The options every launch gives: listen on any free port, verify with this build's game and assets.
inline std::vector<std::string> standardOptions() {
    return {"--port", "0", "--game", PYRELITH_BINARY_DIR "/src/pyrelith", "--assets", PYRELITH_ASSET_ROOT};
}

/// One pyrelith-server process: started with the options given, killed when dropped (and by the
/// kernel when its parent dies).
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(SIGTERM); }

    /// Starts the server with `options` (after standardOptions()), on the CPUs of `cpus` when
    /// given; waits for "listening HOST PORT". False with what it said when it did not start.
    bool start(const std::vector<std::string>& options, std::string& error, const std::string& cpus = "") {
        std::vector<std::string> args = {PYRELITH_BINARY_DIR "/server/pyrelith-server"};
        const auto standard = standardOptions();
        args.insert(args.end(), standard.begin(), standard.end());
        args.insert(args.end(), options.begin(), options.end());
        cpu_set_t set;
        if (!cpus.empty() && !parseCpus(cpus, set)) {
            error = "not a CPU list: " + cpus;
            return false;
        }
        int out[2];
        if (::pipe(out) != 0) {
            error = "pipe failed";
            return false;
        }
        _pid = ::fork();
        if (_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!cpus.empty()) {
                ::sched_setaffinity(0, sizeof set, &set);
            }
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        ::close(out[0]);
        const std::string prefix = "listening 127.0.0.1 ";
        port = line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
        if (port <= 0) {
            error = "the server did not start; it said: " + line;
            stop(SIGKILL);
            return false;
        }
        return true;
    }

    void stop(int signal) {
        if (_pid > 0) {
            ::kill(_pid, signal);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _pid = -1;
        }
    }

    int port = 0;

private:
    pid_t _pid = -1;
};

} // namespace serverlaunch

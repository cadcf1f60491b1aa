#include "server/Db.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace {

/// One connection behind a mutex: SQLite has one writer at a time anyway, and every statement the
/// service runs is short.
class Connection {
public:
    explicit Connection(sqlite3* db) : _db(db) {}
    ~Connection() { sqlite3_close(_db); }
    Connection(const Connection&) = delete;

    std::mutex& mutex() { return _mutex; }

    Rows run(const std::string& sql, const Params& params) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            throw DbUnavailable(std::string("sqlite: ") + sqlite3_errmsg(_db));
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) {
                continue; // a statement may leave a parameter unused
            }
            int rc = SQLITE_OK;
            if (std::holds_alternative<int64_t>(params[i])) {
                rc = sqlite3_bind_int64(stmt, index, std::get<int64_t>(params[i]));
            } else if (std::holds_alternative<std::string>(params[i])) {
                const std::string& s = std::get<std::string>(params[i]);
                rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) {
                throw DbUnavailable(std::string("sqlite bind: ") + sqlite3_errmsg(_db));
            }
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                throw DbUnavailable(std::string("sqlite: ") + sqlite3_errmsg(_db));
            }
            Row row;
            const int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.columns.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.columns.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    sqlite3* _db;
    std::mutex _mutex;
};

/// Group commit: each write commits on the writer connection without waiting for the disk
/// (synchronous=NORMAL), then waits here until the write-ahead log is synced with fdatasync. One
/// sync covers every commit made before it began, so the writes that wait together share one;
/// the next writes commit while it runs. A write is acknowledged only once its commit is on disk,
/// as with synchronous=FULL, and survives a power loss as well as a kill.
class WalSync {
public:
    explicit WalSync(std::string path) : _path(std::move(path)) {}
    ~WalSync() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    WalSync(const WalSync&) = delete;

    /// Counts a commit (under the writer's lock, right after it); its number.
    uint64_t committed() { return ++_committed; }

    /// Returns once commit `n` is on disk; throws when the log could not be synced. After a failed
    /// sync nothing more is acknowledged: the state of the file is not known (a later sync could
    /// succeed without the lost pages).
    void wait(uint64_t n) {
        std::unique_lock lock(_mutex);
        while (_synced < n) {
            if (_failed) {
                throw DbUnavailable("sqlite: the write-ahead log could not be synced; restart the server");
            }
            if (_syncing) {
                _done.wait(lock);
                continue;
            }
            _syncing = true;
            const uint64_t target = _committed.load();
            lock.unlock();
            const bool ok = sync();
            lock.lock();
            _syncing = false;
            _failed = _failed || !ok;
            if (ok) {
                _synced = std::max(_synced, target);
            }
            _done.notify_all();
        }
    }

private:
    bool sync() {
        if (_fd < 0) {
            // The log exists once a commit made it. Its directory entry is made durable too.
            _fd = ::open((_path + "-wal").c_str(), O_RDWR | O_CLOEXEC);
            if (_fd < 0) {
                return false;
            }
            const auto slash = _path.rfind('/');
            const std::string dir = slash == std::string::npos ? "." : _path.substr(0, slash + 1);
            const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool dirSynced = d >= 0 && ::fsync(d) == 0;
            if (d >= 0) {
                ::close(d);
            }
            if (!dirSynced) {
                return false;
            }
        }
        return ::fdatasync(_fd) == 0;
    }

    std::string _path;
    int _fd = -1;
    std::mutex _mutex;
    std::condition_variable _done;
    std::atomic<uint64_t> _committed{0};
    uint64_t _synced = 0;
    bool _syncing = false;
    bool _failed = false;
};

/// Copies the log into the database file beside the writers (a passive checkpoint does not block
/// them), so that no write waits for a checkpoint's copying and syncs.
class Checkpointer {
public:
    explicit Checkpointer(std::unique_ptr<Connection> c) : _c(std::move(c)), _thread([this] { loop(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }

private:
    void loop() {
        std::unique_lock lock(_mutex);
        while (!_stop) {
            _wake.wait_for(lock, std::chrono::milliseconds(200));
            if (_stop) {
                break;
            }
            lock.unlock();
            try {
                std::lock_guard c(_c->mutex());
                _c->run("PRAGMA wal_checkpoint(PASSIVE)", {});
            } catch (const DbUnavailable&) {
                // Busy or failed: the next round tries again; the log keeps every commit meanwhile.
            }
            lock.lock();
        }
    }

    std::unique_ptr<Connection> _c;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    std::thread _thread;
};

class SqliteDb final : public Db {
public:
    SqliteDb(const std::string& path, std::unique_ptr<Connection> writer, std::vector<std::unique_ptr<Connection>> readers,
             std::unique_ptr<Connection> checkpoints)
        : _writer(std::move(writer)), _sync(path), _readers(std::move(readers)),
          _checkpointer(std::make_unique<Checkpointer>(std::move(checkpoints))) {}
    ~SqliteDb() override { _checkpointer.reset(); }

    std::unique_ptr<Transaction> begin() override;
    std::unique_ptr<Transaction> read() override;
    std::string kind() const override { return "sqlite"; }

private:
    std::unique_ptr<Connection> _writer;
    WalSync _sync;
    std::vector<std::unique_ptr<Connection>> _readers;
    std::atomic<std::size_t> _next{0};
    std::unique_ptr<Checkpointer> _checkpointer;
};

/// A write: a transaction of its own on the writer connection, acknowledged once on disk.
class SqliteWrite final : public Transaction {
public:
    SqliteWrite(Connection& c, WalSync& sync) : _c(c), _sync(sync), _lock(c.mutex()) { _c.run("BEGIN IMMEDIATE", {}); }
    ~SqliteWrite() override {
        if (!_done) {
            try {
                _c.run("ROLLBACK", {});
            } catch (const DbUnavailable&) {
                // SQLite rolled it back on its own already.
            }
        }
    }
    Rows query(const std::string& sql, const Params& params) override { return _c.run(sql, params); }
    void commit() override {
        _c.run("COMMIT", {});
        _done = true;
        const uint64_t n = _sync.committed();
        _lock.unlock();
        _sync.wait(n);
    }

private:
    Connection& _c;
    WalSync& _sync;
    std::unique_lock<std::mutex> _lock;
    bool _done = false;
};

/// A read on a reader connection of its own: it sees the last commit.
class SqliteRead final : public Transaction {
public:
    explicit SqliteRead(Connection& db) : _db(db), _lock(db.mutex()) { _db.run("BEGIN", {}); }
    ~SqliteRead() override {
        try {
            _db.run(_done ? "COMMIT" : "ROLLBACK", {});
        } catch (const DbUnavailable&) {
        }
    }
    Rows query(const std::string& sql, const Params& params) override { return _db.run(sql, params); }
    void commit() override { _done = true; }

private:
    Connection& _db;
    std::unique_lock<std::mutex> _lock;
    bool _done = false;
};

std::unique_ptr<Transaction> SqliteDb::begin() {
    return std::make_unique<SqliteWrite>(*_writer, _sync);
}

std::unique_ptr<Transaction> SqliteDb::read() {
    if (_readers.empty()) {
        return begin();
    }
    Connection& c = *_readers[_next++ % _readers.size()];
    return std::make_unique<SqliteRead>(c);
}

sqlite3* openConnection(const std::string& path, int flags, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

std::unique_ptr<Db> openSqlite(const std::string& path, int readers, std::string& error) {
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!db) {
        return nullptr;
    }
    auto writer = std::make_unique<Connection>(db);
    try {
        const Rows mode = writer->run("PRAGMA journal_mode=WAL", {});
        if (mode.empty() || mode[0].text(0) != "wal") {
            error = path + ": the database does not take WAL mode";
            return nullptr;
        }
        // A commit does not wait for the disk here: WalSync syncs the log before a write is
        // acknowledged, and the checkpointer (not the writer) copies it into the database.
        writer->run("PRAGMA synchronous=NORMAL", {});
        writer->run("PRAGMA wal_autocheckpoint=0", {});
        writer->run("PRAGMA journal_size_limit=67108864", {});
        writer->run("PRAGMA foreign_keys=ON", {});
        writer->run("PRAGMA busy_timeout=5000", {});
    } catch (const DbUnavailable& e) {
        error = path + ": " + e.what();
        return nullptr;
    }
    std::vector<std::unique_ptr<Connection>> pool;
    for (int i = 0; i < readers; ++i) {
        sqlite3* r = openConnection(path, SQLITE_OPEN_READONLY, error);
        if (!r) {
            return nullptr;
        }
        pool.push_back(std::make_unique<Connection>(r));
        try {
            pool.back()->run("PRAGMA busy_timeout=5000", {});
        } catch (const DbUnavailable& e) {
            error = path + ": " + e.what();
            return nullptr;
        }
    }
    sqlite3* c = openConnection(path, SQLITE_OPEN_READWRITE, error);
    if (!c) {
        return nullptr;
    }
    auto checkpoints = std::make_unique<Connection>(c);
    try {
        checkpoints->run("PRAGMA busy_timeout=5000", {});
    } catch (const DbUnavailable& e) {
        error = path + ": " + e.what();
        return nullptr;
    }
    return std::make_unique<SqliteDb>(path, std::move(writer), std::move(pool), std::move(checkpoints));
}

} // namespace server

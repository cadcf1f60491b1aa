#include "server/Db.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace server {

namespace {

/// One connection behind a mutex: SQLite has one writer at a time anyway, and every statement the
/// service runs is short. WAL with full sync: a commit is on disk before it returns.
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

/// The writer's group commit: transactions that come while others wait for the connection join
/// one database transaction, each as a savepoint, and the last of them commits it with one
/// fsync for all. Each commit() returns only once its batch is on disk (or throws if it failed).
class Batcher {
public:
    explicit Batcher(Connection& c) : _c(c) {}

    /// Takes the connection; the caller's work runs as a savepoint of the open batch.
    std::unique_lock<std::mutex> enter() {
        ++_waiting;
        std::unique_lock<std::mutex> lock(_c.mutex());
        --_waiting;
        if (!_open) {
            _c.run("BEGIN IMMEDIATE", {});
            _open = true;
            ++_batch;
        }
        _c.run("SAVEPOINT work", {});
        return lock;
    }

    /// Keeps the work, then waits until its batch is durable.
    void commit(std::unique_lock<std::mutex>& lock) {
        try {
            _c.run("RELEASE work", {});
        } catch (...) {
            drop(lock);
            throw;
        }
        ++_members;
        const uint64_t mine = _batch;
        finish(lock);
        _done.wait(lock, [&] { return _committed >= mine || _failed >= mine; });
        if (_committed < mine) {
            throw DbUnavailable("sqlite: the commit failed");
        }
    }

    /// Undoes the work; the batch goes on without it.
    void drop(std::unique_lock<std::mutex>& lock) {
        try {
            _c.run("ROLLBACK TO work", {});
            _c.run("RELEASE work", {});
        } catch (const DbUnavailable&) {
            // SQLite rolled the whole transaction back on its own: the batch failed.
            failBatch();
        }
        finish(lock);
    }

private:
    /// Commits the batch when nobody else is about to join it.
    void finish(std::unique_lock<std::mutex>&) {
        if (!_open || _waiting.load() > 0) {
            return;
        }
        if (_members == 0) {
            try {
                _c.run("COMMIT", {});
            } catch (const DbUnavailable&) {
            }
            _open = false;
            _committed = _batch;
            return;
        }
        try {
            _c.run("COMMIT", {});
        } catch (const DbUnavailable&) {
            failBatch();
            return;
        }
        _committed = _batch;
        _open = false;
        _members = 0;
        _done.notify_all();
    }

    void failBatch() {
        try {
            _c.run("ROLLBACK", {});
        } catch (const DbUnavailable&) {
        }
        _failed = _batch;
        _open = false;
        _members = 0;
        _done.notify_all();
    }

    Connection& _c;
    std::atomic<int> _waiting{0};
    bool _open = false;
    int _members = 0;
    uint64_t _batch = 0;
    uint64_t _committed = 0;
    uint64_t _failed = 0;
    std::condition_variable _done;
};

class SqliteDb final : public Db {
public:
    SqliteDb(std::unique_ptr<Connection> writer, std::vector<std::unique_ptr<Connection>> readers)
        : _writer(std::move(writer)), _batcher(*_writer), _readers(std::move(readers)) {}

    std::unique_ptr<Transaction> begin() override;
    std::unique_ptr<Transaction> read() override;
    std::string kind() const override { return "sqlite"; }

private:
    std::unique_ptr<Connection> _writer;
    Batcher _batcher;
    std::vector<std::unique_ptr<Connection>> _readers;
    std::atomic<std::size_t> _next{0};
};

/// A write: one savepoint in the writer's current batch.
class SqliteWrite final : public Transaction {
public:
    SqliteWrite(Connection& c, Batcher& b) : _c(c), _b(b), _lock(b.enter()) {}
    ~SqliteWrite() override {
        if (!_done) {
            _b.drop(_lock);
        }
    }
    Rows query(const std::string& sql, const Params& params) override { return _c.run(sql, params); }
    void commit() override {
        _done = true;
        _b.commit(_lock);
    }

private:
    Connection& _c;
    Batcher& _b;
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
    return std::make_unique<SqliteWrite>(*_writer, _batcher);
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
        // A commit is on disk before it is acknowledged.
        writer->run("PRAGMA synchronous=FULL", {});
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
    return std::make_unique<SqliteDb>(std::move(writer), std::move(pool));
}

} // namespace server

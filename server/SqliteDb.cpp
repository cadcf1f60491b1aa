#include "server/Db.h"

#include <sqlite3.h>

#include <mutex>

namespace server {

namespace {

/// One connection behind a mutex: SQLite has one writer at a time anyway, and every statement the
/// service runs is short. WAL with full sync: a commit is on disk before it returns.
class SqliteDb final : public Db {
public:
    explicit SqliteDb(sqlite3* db) : _db(db) {}
    ~SqliteDb() override { sqlite3_close(_db); }

    std::unique_ptr<Transaction> begin() override;
    std::string kind() const override { return "sqlite"; }

    sqlite3* handle() { return _db; }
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

class SqliteTransaction final : public Transaction {
public:
    explicit SqliteTransaction(SqliteDb& db) : _db(db), _lock(db.mutex()) { _db.run("BEGIN IMMEDIATE", {}); }
    ~SqliteTransaction() override {
        if (!_done) {
            try {
                _db.run("ROLLBACK", {});
            } catch (const DbUnavailable&) {
                // Nothing more to undo: SQLite rolled back on its own.
            }
        }
    }
    Rows query(const std::string& sql, const Params& params) override { return _db.run(sql, params); }
    void commit() override {
        _db.run("COMMIT", {});
        _done = true;
    }

private:
    SqliteDb& _db;
    std::unique_lock<std::mutex> _lock;
    bool _done = false;
};

std::unique_ptr<Transaction> SqliteDb::begin() {
    return std::make_unique<SqliteTransaction>(*this);
}

} // namespace

std::unique_ptr<Db> openSqlite(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    auto owner = std::make_unique<SqliteDb>(db);
    try {
        const Rows mode = owner->run("PRAGMA journal_mode=WAL", {});
        if (mode.empty() || mode[0].text(0) != "wal") {
            error = path + ": the database does not take WAL mode";
            return nullptr;
        }
        owner->run("PRAGMA synchronous=FULL", {});
        owner->run("PRAGMA foreign_keys=ON", {});
        owner->run("PRAGMA busy_timeout=5000", {});
    } catch (const DbUnavailable& e) {
        error = path + ": " + e.what();
        return nullptr;
    }
    return owner;
}

} // namespace server

#include "server/Db.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace server {

namespace {

/// A pool of connections to one PostgreSQL. A connection that broke (the server restarted) is
/// opened again on its next use; the statement that met the break fails as unavailable.
class PostgresDb final : public Db {
public:
    PostgresDb(std::string address, int size) : _address(std::move(address)) {
        for (int i = 0; i < size; ++i) {
            _free.push_back(nullptr); // opened on first use
        }
    }
    ~PostgresDb() override {
        for (PGconn* c : _free) {
            if (c) {
                PQfinish(c);
            }
        }
    }

    std::unique_ptr<Transaction> begin() override;
    std::unique_ptr<Transaction> read() override;
    std::string kind() const override { return "postgresql"; }

    PGconn* acquire() {
        std::unique_lock lock(_mutex);
        if (!_available.wait_for(lock, std::chrono::seconds(5), [&] { return !_free.empty(); })) {
            throw DbUnavailable("no free PostgreSQL connection within 5 s");
        }
        PGconn* c = _free.back();
        _free.pop_back();
        lock.unlock();
        if (!c || PQstatus(c) != CONNECTION_OK) {
            if (c) {
                PQfinish(c);
            }
            c = PQconnectdb(_address.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                const std::string why = PQerrorMessage(c);
                PQfinish(c);
                release(nullptr);
                throw DbUnavailable("postgresql: " + firstLine(why));
            }
            // Notices ("already exists, skipping") are no news to anyone.
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        }
        return c;
    }

    void release(PGconn* c) {
        {
            std::lock_guard lock(_mutex);
            _free.push_back(c);
        }
        _available.notify_one();
    }

    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    bool open(std::string& error) {
        try {
            PGconn* c = acquire();
            release(c);
            return true;
        } catch (const DbUnavailable& e) {
            error = e.what();
            return false;
        }
    }

private:
    std::string _address;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<PGconn*> _free;
};

class PostgresTransaction final : public Transaction {
public:
    /// `readOnly`: each statement on its own (one round trip each, no BEGIN and COMMIT).
    PostgresTransaction(PostgresDb& db, bool readOnly) : _db(db), _conn(db.acquire()), _readOnly(readOnly) {
        if (readOnly) {
            return;
        }
        try {
            try {
                query("BEGIN", {});
            } catch (const DbUnavailable&) {
                // A connection that broke while it sat in the pool (PostgreSQL restarted): nothing
                // ran on it yet, so once more on a fresh one.
                if (PQstatus(_conn) != CONNECTION_BAD) {
                    throw;
                }
                PQreset(_conn);
                if (PQstatus(_conn) != CONNECTION_OK) {
                    throw DbUnavailable("postgresql: " + PostgresDb::firstLine(PQerrorMessage(_conn)));
                }
                query("BEGIN", {});
            }
        } catch (...) {
            drop();
            throw;
        }
    }
    ~PostgresTransaction() override {
        if (_conn && !_done && !_readOnly) {
            PGresult* r = PQexec(_conn, "ROLLBACK");
            PQclear(r);
        }
        drop();
    }

    Rows query(const std::string& sql, const Params& params) override {
        if (_readOnly && PQstatus(_conn) == CONNECTION_BAD) {
            PQreset(_conn); // broke while it sat in the pool
        }
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<int64_t>(params[i])) {
                texts[i] = std::to_string(std::get<int64_t>(params[i]));
                values[i] = texts[i].c_str();
            } else if (std::holds_alternative<std::string>(params[i])) {
                values[i] = std::get<std::string>(params[i]).c_str();
            }
        }
        PGresult* res = PQexecParams(_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(res, PQclear);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw DbUnavailable("postgresql: " + PostgresDb::firstLine(PQerrorMessage(_conn)));
        }
        Rows rows;
        const int n = PQntuples(res);
        const int cols = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            Row row;
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.columns.emplace_back();
                } else {
                    row.columns.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void commit() override {
        if (!_readOnly) {
            query("COMMIT", {});
        }
        _done = true;
    }

private:
    void drop() {
        if (_conn) {
            _db.release(_conn);
            _conn = nullptr;
        }
    }

    PostgresDb& _db;
    PGconn* _conn;
    bool _readOnly;
    bool _done = false;
};

std::unique_ptr<Transaction> PostgresDb::begin() {
    return std::make_unique<PostgresTransaction>(*this, false);
}

std::unique_ptr<Transaction> PostgresDb::read() {
    return std::make_unique<PostgresTransaction>(*this, true);
}

} // namespace

std::unique_ptr<Db> openPostgres(const std::string& address, int connections, std::string& error) {
    auto db = std::make_unique<PostgresDb>(address, connections);
    if (!db->open(error)) {
        return nullptr;
    }
    return db;
}

} // namespace server

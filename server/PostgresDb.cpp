#include "server/Db.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

/// One connection and the statements prepared on it: the service runs a few statements over and
/// over, so each is parsed and planned once per connection, not once per request.
struct Connection {
    PGconn* pg = nullptr;
    std::unordered_map<std::string, std::string> prepared; // SQL text -> statement name

    ~Connection() {
        if (pg) {
            PQfinish(pg);
        }
    }
    /// Opens the connection again (PostgreSQL restarted): its prepared statements are gone.
    void reset() {
        PQreset(pg);
        prepared.clear();
    }
};

/// A pool of connections to one PostgreSQL. A connection that broke (the server restarted) is
/// opened again on its next use; the statement that met the break fails as unavailable.
class PostgresDb final : public Db {
public:
    PostgresDb(std::string address, int size) : _address(std::move(address)) {
        for (int i = 0; i < size; ++i) {
            _free.push_back(std::make_unique<Connection>()); // opened on first use
        }
    }

    std::unique_ptr<Transaction> begin() override;
    std::unique_ptr<Transaction> read() override;
    std::string kind() const override { return "postgresql"; }

    std::unique_ptr<Connection> acquire() {
        std::unique_lock lock(_mutex);
        if (!_available.wait_for(lock, std::chrono::seconds(5), [&] { return !_free.empty(); })) {
            throw DbUnavailable("no free PostgreSQL connection within 5 s");
        }
        std::unique_ptr<Connection> c = std::move(_free.back());
        _free.pop_back();
        lock.unlock();
        if (!c->pg || PQstatus(c->pg) != CONNECTION_OK) {
            if (c->pg) {
                PQfinish(c->pg);
            }
            c->prepared.clear();
            c->pg = PQconnectdb(_address.c_str());
            if (PQstatus(c->pg) != CONNECTION_OK) {
                const std::string why = PQerrorMessage(c->pg);
                PQfinish(c->pg);
                c->pg = nullptr;
                release(std::move(c));
                throw DbUnavailable("postgresql: " + firstLine(why));
            }
            // Notices ("already exists, skipping") are no news to anyone.
            PQsetNoticeProcessor(c->pg, [](void*, const char*) {}, nullptr);
        }
        return c;
    }

    void release(std::unique_ptr<Connection> c) {
        {
            std::lock_guard lock(_mutex);
            _free.push_back(std::move(c));
        }
        _available.notify_one();
    }

    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    bool open(std::string& error) {
        try {
            release(acquire());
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
    std::vector<std::unique_ptr<Connection>> _free;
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
                if (PQstatus(_conn->pg) != CONNECTION_BAD) {
                    throw;
                }
                _conn->reset();
                if (PQstatus(_conn->pg) != CONNECTION_OK) {
                    throw DbUnavailable("postgresql: " + PostgresDb::firstLine(PQerrorMessage(_conn->pg)));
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
            PGresult* r = PQexec(_conn->pg, "ROLLBACK");
            PQclear(r);
        }
        drop();
    }

    Rows query(const std::string& sql, const Params& params) override {
        if (_readOnly && PQstatus(_conn->pg) == CONNECTION_BAD) {
            _conn->reset(); // broke while it sat in the pool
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
        const int n = static_cast<int>(params.size());
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(nullptr, PQclear);
        if (const std::string* name = prepared(sql, n)) {
            guard.reset(PQexecPrepared(_conn->pg, name->c_str(), n, values.data(), nullptr, nullptr, 0));
        } else {
            guard.reset(PQexecParams(_conn->pg, sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0));
        }
        PGresult* res = guard.get();
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw DbUnavailable("postgresql: " + PostgresDb::firstLine(PQerrorMessage(_conn->pg)));
        }
        Rows rows;
        const int count = PQntuples(res);
        const int cols = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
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
    /// The name of `sql` prepared on this connection; null for a statement run once (a long
    /// statement made for one call, anything but a plain query).
    const std::string* prepared(const std::string& sql, int params) {
        auto it = _conn->prepared.find(sql);
        if (it != _conn->prepared.end()) {
            return &it->second;
        }
        const bool plain = sql.rfind("SELECT ", 0) == 0 || sql.rfind("INSERT ", 0) == 0 || sql.rfind("UPDATE ", 0) == 0 ||
                           sql.rfind("DELETE ", 0) == 0;
        if (!plain || sql.size() > 2048 || _conn->prepared.size() >= 256) {
            return nullptr;
        }
        const std::string name = "s" + std::to_string(_conn->prepared.size());
        std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQprepare(_conn->pg, name.c_str(), sql.c_str(), params, nullptr),
                                                         PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            throw DbUnavailable("postgresql: " + PostgresDb::firstLine(PQerrorMessage(_conn->pg)));
        }
        return &_conn->prepared.emplace(sql, name).first->second;
    }

    void drop() {
        if (_conn) {
            _db.release(std::move(_conn));
        }
    }

    PostgresDb& _db;
    std::unique_ptr<Connection> _conn;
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

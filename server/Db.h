#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace server {

/// A bound parameter: SQL text never carries a value, only `$1`, `$2`... placeholders.
using Param = std::variant<std::nullptr_t, int64_t, std::string>;
using Params = std::vector<Param>;

/// One row of an answer, every column as text (NULL as nullopt).
struct Row {
    std::vector<std::optional<std::string>> columns;
    bool isNull(std::size_t i) const { return !columns.at(i); }
    const std::string& text(std::size_t i) const;
    int64_t integer(std::size_t i) const;
};
using Rows = std::vector<Row>;

/// The store cannot be reached or failed a statement for a reason of its own (not the request's):
/// the request gets 503 and nothing it asked for was acknowledged.
class DbUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A transaction on one connection. Statements run in it; nothing counts before commit(); a
/// transaction dropped without commit() rolls back.
class Transaction {
public:
    virtual ~Transaction() = default;
    virtual Rows query(const std::string& sql, const Params& params = {}) = 0;
    virtual void commit() = 0;
};

/// The record of truth: SQLite (one file, WAL) or PostgreSQL. Both run the same SQL: portable
/// statements with `$n` placeholders, upserts by ON CONFLICT and RETURNING.
class Db {
public:
    virtual ~Db() = default;
    virtual std::unique_ptr<Transaction> begin() = 0;
    /// A transaction that only reads: on SQLite it runs beside the writer (WAL readers do not
    /// wait for it) and sees the last commit.
    virtual std::unique_ptr<Transaction> read() { return begin(); }
    /// "sqlite" or "postgresql".
    virtual std::string kind() const = 0;

    /// Runs the migrations this store has not run yet, in order, each in its own transaction.
    void migrate();
};

/// `target` is a file path (SQLite) or a postgresql:// address; false with a reason when the
/// store cannot be opened.
std::unique_ptr<Db> openDb(const std::string& target, int connections, std::string& error);

} // namespace server

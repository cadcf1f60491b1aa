/*
 * Reads a row's columns strictly and brings a store's schema up to date. migrate() works through
 * begin(), so the same code serves each store, and schema_migrations records which versions have
 * run.
 */
#include "server/Db.h"

#include "server/Migrations.h"

#include <charconv>

namespace server {

const std::string& Row::text(std::size_t i) const {
    const auto& c = columns.at(i);
    if (!c) {
        throw DbUnavailable("column " + std::to_string(i) + " is NULL");
    }
    return *c;
}

int64_t Row::integer(std::size_t i) const {
    const std::string& t = text(i);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed: "42" gives 42, while "42x", an empty text or a number
    // beyond 64 bits throws.
    if (ec != std::errc() || end != t.data() + t.size()) {
        throw DbUnavailable("column " + std::to_string(i) + " is not a number: " + t);
    }
    return v;
}

void Db::migrate() {
    {
        auto tx = begin();
        tx->query("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, name TEXT NOT NULL)");
        tx->commit();
    }
    for (const Migration& m : migrations()) {
        auto tx = begin();
        const Rows done = tx->query("SELECT version FROM schema_migrations WHERE version = $1", {int64_t{m.version}});
        if (!done.empty()) {
            continue;
        }
        // A migration file holds several statements, each ended by ';' at the end of a line.
        std::string statement;
        std::size_t at = 0;
        while (at < m.sql.size()) {
            std::size_t end = m.sql.find('\n', at);
            if (end == std::string::npos) {
                end = m.sql.size();
            }
            std::string line = m.sql.substr(at, end - at);
            at = end + 1;
            if (line.rfind("--", 0) == 0) {
                continue;
            }
            statement += line + "\n";
            // Trailing blanks and the '\r' of a CRLF file are skipped, so the closing ';' is still
            // found.
            const auto last = line.find_last_not_of(" \t\r");
            if (last != std::string::npos && line[last] == ';') {
                tx->query(statement);
                statement.clear();
            }
        }
        // Recorded in the same transaction as its statements: if one throws, neither stays and the
        // next migrate() runs this version again.
        tx->query("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)", {int64_t{m.version}, m.name});
        tx->commit();
    }
}

} // namespace server

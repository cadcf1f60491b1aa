/*
 * Picks the store by how the target begins: either PostgreSQL scheme opens a server, anything else
 * is taken as an SQLite file path.
 */
#include "server/Db.h"

#include <algorithm>

namespace server {

std::unique_ptr<Db> openSqlite(const std::string& path, int readers, std::string& error);
std::unique_ptr<Db> openPostgres(const std::string& address, int connections, std::string& error);

std::unique_ptr<Db> openDb(const std::string& target, int connections, std::string& error) {
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) {
        return openPostgres(target, connections, error);
    }
    // SQLite gets at most 8 readers: 20 becomes 8, 4 stays 4.
    return openSqlite(target, std::min(connections, 8), error);
}

} // namespace server

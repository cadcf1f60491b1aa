#pragma once

#include <string>
#include <vector>

namespace server {

/// One file of server/migrations, built into the executable.
struct Migration {
    int version;
    std::string name;
    std::string sql;
};

/// Every migration, by version.
const std::vector<Migration>& migrations();

} // namespace server

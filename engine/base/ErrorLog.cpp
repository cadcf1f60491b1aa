/*
 * Keeps the distinct messages in one process-wide set: inserting into it decides whether a message
 * is printed, and the count and the substring search read the same set.
 */
#include "engine/base/ErrorLog.h"

#include <cstdio>
#include <set>

namespace engine {

namespace {
std::set<std::string>& reported() {
    static std::set<std::string> messages;
    return messages;
}
} // namespace

bool ErrorLog::reportOnce(const std::string& message) {
    if (!reported().insert(message).second) {
        return false;
    }
    std::fprintf(stderr, "engine: %s\n", message.c_str());
    return true;
}

int ErrorLog::reportedCount() {
    return static_cast<int>(reported().size());
}

bool ErrorLog::wasReported(const std::string& fragment) {
    for (const std::string& m : reported()) {
        if (m.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace engine

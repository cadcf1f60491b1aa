#pragma once

#include <string>

namespace engine {

/// The engine's own problem reports (missing asset, bad plist): written to stderr, each distinct
/// message once per process so a per-frame failure cannot flood the log.
class ErrorLog {
public:
    /// Returns true when the message was written, false when it had been written before.
    static bool reportOnce(const std::string& message);
    /// How many distinct messages were written; tests use it to check that a fault was reported.
    static int reportedCount();
    static bool wasReported(const std::string& fragment);
};

} // namespace engine

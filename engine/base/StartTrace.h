#pragma once

namespace engine {

/// Where the start of the app goes, for whoever measures it: with PYRELITH_START_TRACE set in the
/// environment each mark writes one line to stderr, "start <clock> <ms> <what>", with the
/// CLOCK_MONOTONIC time in seconds (comparable with a launcher's own clock) and the milliseconds
/// since the first mark. Without it a mark costs one test of a cached flag.
class StartTrace {
public:
    static void mark(const char* what);
    static bool enabled();
};

} // namespace engine

/*
 * Writes timing lines for the start of the app; the switch is read from the environment once, so
 * setting it later has no effect.
 */
#include "engine/base/StartTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine {

namespace {
double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
} // namespace

bool StartTrace::enabled() {
    static const bool on = std::getenv("PYRELITH_START_TRACE") != nullptr;
    return on;
}

void StartTrace::mark(const char* what) {
    if (!enabled()) {
        return;
    }
    // Set by the first mark that gets here and kept for later ones. Reading it before now puts the
    // first mark at about 0 ms.
    static const double first = seconds(CLOCK_MONOTONIC);
    const double now = seconds(CLOCK_MONOTONIC);
    // Processor time used by the whole process, printed as the third number, in milliseconds.
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::fprintf(stderr, "start %.6f %.2f %.2f %s\n", now, (now - first) * 1000.0, cpu * 1000.0, what);
}

} // namespace engine

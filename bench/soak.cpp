// Soak: the autopilot flies every level over and over until SECONDS of game time have passed
// (default 1800), headless and without rendering. Meant to run under the sanitizers
// (scripts/soak builds it so); a leak or a memory error ends it there.
// It fails (exit 1) when a fixed step takes longer than 50 ms of wall time, when the resident
// memory after a later loop exceeds the memory after the first loop by more than 8 MB, or when
// the memory after the later loops keeps rising along a line steeper than 0.5 MB per hour of game
// time (a log that grows with every call stays under 8 MB for hours, but not under that line).
//   bench_soak [SECONDS]
#include "bench/BenchFlight.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "src/data/TimelineLoader.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace benchflight;

constexpr double longestStepAllowed = 0.050;
constexpr double memoryGrowthAllowedMb = 8.0;
constexpr double memorySlopeAllowedMbPerHour = 0.5;

/// Least-squares slope of memory against game time, in MB per hour of game time.
double slopeMbPerHour(const std::vector<std::pair<double, double>>& points) {
    double meanT = 0.0;
    double meanM = 0.0;
    for (const auto& [t, m] : points) {
        meanT += t;
        meanM += m;
    }
    meanT /= static_cast<double>(points.size());
    meanM /= static_cast<double>(points.size());
    double num = 0.0;
    double den = 0.0;
    for (const auto& [t, m] : points) {
        num += (t - meanT) * (m - meanM);
        den += (t - meanT) * (t - meanT);
    }
    return den > 0.0 ? num / den * 3600.0 : 0.0;
}

/// Resident memory now, from /proc (the peak would hide a flat run behind the first loop's).
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    double target = 1800.0;
    if (argc > 1) {
        char* end = nullptr;
        target = std::strtod(argv[1], &end);
        if (end == argv[1] || *end != '\0' || !(target > 0.0)) {
            std::fprintf(stderr, "bench_soak: SECONDS must be a positive number, not \"%s\"\n", argv[1]);
            return 2;
        }
    }
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    engine::FileUtils::getInstance()->setAssetRoot(assetRoot());
    TimelineLoader::getInstance()->unload();
    const int count = TimelineLoader::getInstance()->load() ? TimelineLoader::getInstance()->getNbLevels() : 0;
    if (count == 0) {
        std::fprintf(stderr, "bench_soak: no level file under %s (set PYRELITH_ASSETS)\n", assetRoot().c_str());
        return 2;
    }
    const fs::path dataDir = fs::temp_directory_path() / ("pyrelith-soak-" + std::to_string(::getpid()));

    double simulated = 0.0;
    double longest = 0.0;
    double firstLoopMb = 0.0;
    double highestLaterMb = 0.0;
    int loops = 0;
    // (game seconds, resident MB) after each loop but the first.
    std::vector<std::pair<double, double>> later;
    int completed = 0;
    int flown = 0;
    while (simulated < target) {
        for (int level = 0; level < count && simulated < target; ++level) {
            const LevelFlight flight = flyLevel(level, nullptr, dataDir);
            if (!flight.started) {
                std::fprintf(stderr, "bench_soak: level %d could not be started\n", level);
                return 1;
            }
            simulated += static_cast<double>(flight.frames) / 60.0;
            longest = std::max(longest, flight.longestStep);
            completed += flight.completed ? 1 : 0;
            ++flown;
        }
        ++loops;
        const double now = residentMb();
        if (loops == 1) {
            firstLoopMb = now;
        } else {
            highestLaterMb = std::max(highestLaterMb, now);
            later.emplace_back(simulated, now);
        }
        std::printf("loop %d: %.0f s of game time, resident %.1f MB, slowest step %.2f ms\n", loops, simulated,
                    now, longest * 1000.0);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    engine::Audio::setInstance(nullptr);

    const double growth = loops > 1 ? highestLaterMb - firstLoopMb : 0.0;
    std::printf("soak: %d loops, %d of %d levels completed, %.0f s of game time, slowest step %.2f ms, "
                "memory after the first loop %.1f MB, growth since %.1f MB\n",
                loops, completed, flown, simulated, longest * 1000.0, firstLoopMb, growth);
    bool ok = true;
    if (longest > longestStepAllowed) {
        std::printf("soak: FAILED: a step took %.2f ms (at most %.0f ms)\n", longest * 1000.0,
                    longestStepAllowed * 1000.0);
        ok = false;
    }
    if (growth > memoryGrowthAllowedMb) {
        std::printf("soak: FAILED: memory grew by %.1f MB after the first loop\n", growth);
        ok = false;
    }
    // Three points at least, so that one loop's noise cannot make a line.
    const double slope = later.size() >= 3 ? slopeMbPerHour(later) : 0.0;
    std::printf("soak: memory after the later loops rises by %.2f MB per hour of game time\n", slope);
    if (slope > memorySlopeAllowedMbPerHour) {
        std::printf("soak: FAILED: memory keeps growing, %.2f MB per hour of game time (at most %.1f)\n", slope,
                    memorySlopeAllowedMbPerHour);
        ok = false;
    }
    return ok ? 0 : 1;
}

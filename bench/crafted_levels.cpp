// Crafted levels: level files written to ask the game for far more than it can give at once (loops
// nested around zero-wait releases, thousands of releases at one spot, enemy ships firing every
// 1e-38 s). Each is played headless in the game scene for SECONDS of game time (default 60) in a
// child process of its own, with an invulnerable ship so the run cannot end early.
// It fails (exit 1) when any fixed step takes longer than 50 ms of the stepping thread's CPU time
// (what the step itself costs, whatever else the machine runs; the slowest step's wall time is shown
// beside it) or a level's peak resident memory reaches 64 MB.
//   bench_crafted_levels [SECONDS]
#include "bench/BenchFlight.h"
#include "schema/levels_generated.h"
#include "src/game/Breakable.h"
#include "src/game/MissileUfo.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace benchflight;
using zelnarok::fbs::ActionType;
using zelnarok::fbs::BreakableType;

// The two limits are compared differently: a step of exactly 50 ms still passes, while a peak of
// exactly 64 MB fails.
constexpr double longestStepAllowed = 0.050;
constexpr double peakAllowedMb = 64.0;

// The defaults describe a meteoroid released at mid-width with no wait. Field order matters,
// because craftedLevels fills wait and type by position, as in Act{0.5f, ActionType::Noop}.
struct Act {
    float wait = 0.0f;
    ActionType type = ActionType::Line;
    uint8_t count = 0;
    BreakableType breakable = BreakableType::Meteoroid;
    float fireInterval = 0.0f;
    float fromX = 0.5f;
};

// The count is a uint8_t, so 255 passes is the most one loop can ask for; larger totals come from
// nesting. Each loopBegin in the lists below is paired with a loopEnd.
Act loopBegin(uint8_t passes) {
    Act a;
    a.type = ActionType::LoopBegin;
    a.count = passes;
    return a;
}

Act loopEnd() {
    Act a;
    a.type = ActionType::LoopEnd;
    return a;
}

std::vector<uint8_t> levelFile(const std::vector<Act>& acts) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<zelnarok::fbs::Action>> actions;
    for (const Act& a : acts) {
        // A line that stays put for 1,000 s: nothing leaves the screen by itself.
        actions.push_back(zelnarok::fbs::CreateAction(
            b, a.wait, a.type, 0.0f, 0, 0, false, 0, 1000.0f, a.fromX, 0.8f, a.fromX, 0.8f, 0, a.breakable,
            50, zelnarok::fbs::BonusType::None, zelnarok::fbs::ColorType::None, false, a.fireInterval, 0, 0,
            a.count, 0));
    }
    auto vector = b.CreateVector(actions);
    zelnarok::fbs::TimelineBuilder timeline(b);
    timeline.add_actions(vector);
    timeline.add_end_index(static_cast<int>(acts.size()));
    auto t = timeline.Finish();
    b.Finish(zelnarok::fbs::CreateTimelines(b, b.CreateVector(std::vector{t})));
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

struct Crafted {
    const char* name;
    std::vector<Act> acts;
};

std::vector<Crafted> craftedLevels() {
    std::vector<Crafted> levels;
    const Act release;
    levels.push_back(
        {"two nested 255-pass loops around one zero-wait release (65,025 breakables)",
         {Act{0.5f, ActionType::Noop}, loopBegin(255), loopBegin(255), release, loopEnd(), loopEnd()}});
    std::vector<Act> six{Act{0.5f, ActionType::Noop}};
    six.insert(six.end(), 6, loopBegin(255));
    six.push_back(release);
    six.insert(six.end(), 6, loopEnd());
    levels.push_back({"six nested 255-pass loops around one zero-wait release", six});
    std::vector<Act> spot{Act{0.5f, ActionType::Noop}};
    spot.insert(spot.end(), 2000, release);
    levels.push_back({"2,000 zero-wait releases at one spot", spot});
    std::vector<Act> ships{Act{0.5f, ActionType::Noop}};
    for (int i = 0; i < 20; ++i) {
        Act ship;
        ship.breakable = BreakableType::EnemyShip;
        ship.fireInterval = 1e-38f;
        ship.fromX = 0.05f + 0.045f * static_cast<float>(i);
        ships.push_back(ship);
    }
    levels.push_back({"20 enemy ships firing every 1e-38 s", ships});
    return levels;
}

/// CPU seconds this thread has run: a step's cost on a loaded machine, where wall time also holds
/// the time the thread waited for a core.
double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Result {
    double longestStep = 0.0; // CPU
    double longestWall = 0.0;
    double peakMb = 0.0;
    int breakables = 0;
    int shots = 0;
};

/// Plays the level in this (child) process and writes what it measured to `out`.
[[noreturn]] void playLevel(const std::vector<uint8_t>& file, double seconds, int out) {
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    engine::HeadlessBackend backend(engine::Size{540, 960});
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setBackend(&backend);
    engine::RefPtr<engine::View> view = backend.createView("bench");
    view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
    director->setView(view.get());
    const fs::path dataDir = fs::temp_directory_path() / ("pyrelith-crafted-" + std::to_string(::getpid()));
    fs::create_directories(dataDir);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(assetRoot());
    files->setWritablePath(dataDir.string());
    engine::Settings::getInstance()->reload();
    engine::Random::shared().seed(seed);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();
    LocalizedStrings::getInstance()->reload();
    Result result;
    if (TimelineLoader::getInstance()->loadFromBytes(file)) {
        Config::getInstance()->currentLevel = 0;
        if (engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun, {.invulnerable = true})) {
            director->runWithScene(scene);
            const auto frames = static_cast<uint64_t>(seconds * 60.0);
            for (uint64_t frame = 0; frame < frames; ++frame) {
                const double cpu0 = threadCpuSeconds();
                const auto t0 = std::chrono::steady_clock::now();
                backend.stepFrame();
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                result.longestStep = std::max(result.longestStep, threadCpuSeconds() - cpu0);
                result.longestWall = std::max(result.longestWall, wall);
                result.breakables = std::max(result.breakables, Breakable::liveCount());
                result.shots = std::max(result.shots, MissileUfo::liveCount());
            }
        }
    }
    result.peakMb = peakRssMb();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    const bool written = ::write(out, &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    // The engine's singletons are never freed; the child leaves without running their teardown.
    std::fflush(nullptr);
    ::_exit(written ? 0 : 3);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    if (argc > 1) {
        char* end = nullptr;
        seconds = std::strtod(argv[1], &end);
        if (end == argv[1] || *end != '\0' || !(seconds > 0.0)) {
            std::fprintf(stderr, "bench_crafted_levels: SECONDS must be a positive number, not \"%s\"\n",
                         argv[1]);
            return 2;
        }
    }
    bool ok = true;
    for (const Crafted& level : craftedLevels()) {
        const std::vector<uint8_t> file = levelFile(level.acts);
        int fds[2];
        if (::pipe(fds) != 0) {
            return 2;
        }
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            playLevel(file, seconds, fds[1]);
        }
        ::close(fds[1]);
        Result result;
        const bool got = ::read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%s: FAILED: the run did not finish (status %d)\n", level.name, status);
            ok = false;
            continue;
        }
        const bool fine = result.longestStep <= longestStepAllowed && result.peakMb < peakAllowedMb;
        std::printf(
            "%s: slowest step %.2f ms of CPU (%.2f ms of wall time), peak resident %.1f MB, at most %d "
            "breakables and %d enemy shots alive%s\n",
            level.name, result.longestStep * 1000.0, result.longestWall * 1000.0, result.peakMb,
            result.breakables, result.shots, fine ? "" : "  FAILED");
        ok = ok && fine;
    }
    std::printf(
        "crafted levels: %s (every step at most %.0f ms of CPU, peak under %.0f MB, %.0f s of game time "
        "each)\n",
        ok ? "passed" : "FAILED", longestStepAllowed * 1000.0, peakAllowedMb, seconds);
    return ok ? 0 : 1;
}

#include "src/app/Launcher.h"

#include "engine/app/Director.h"
#include "engine/app/Platform.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/scene/Scene.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/HttpGameServices.h"
#include "plugins/game_services/NativeHttpTransport.h"
#include "schema/levels_generated.h"
#include "src/app/AppDelegate.h"
#include "src/app/CommandLine.h"
#include "src/app/Replay.h"
#include "src/app/ReplaySession.h"
#include "src/app/RunMonitor.h"
#include "src/app/RunReport.h"
#include "src/app/ScreenshotCamera.h"
#include "src/app/StartOptions.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Autopilot.h"
#include "src/game/PlayField.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The setting that picks how a window draws: "auto", "gpu" or "software" (--renderer wins).
constexpr const char* rendererSettingKey = "renderer";

// At the end of a run, requests to an online service still under way get this long to finish.
constexpr double onlineSettleSeconds = 3.0;

// Headless runs always end; without a bound they run this long.
constexpr double defaultHeadlessSeconds = 10.0;
// An unbounded autopilot game ends at its results; this only stops a run that never gets there.
constexpr double autopilotCapSeconds = 3600.0;

#ifdef PYRELITH_DEFAULT_ASSET_ROOT
constexpr const char* defaultAssetRoot = PYRELITH_DEFAULT_ASSET_ROOT;
#else
constexpr const char* defaultAssetRoot = "assets";
#endif

int fail(const std::string& message) {
    std::cerr << "pyrelith: " << message << std::endl;
    return Launcher::badUsage;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

/// A file the run will write (nothing when `path` is empty); 0 when it may be written.
int checkOutput(const std::string& option, const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !isDirectory(folder.string())) {
        return fail(option + " " + path + ": folder '" + folder.string() + "' not found");
    }
    if (!engine::FileUtils::isReplaceable(path)) {
        return fail(option + " " + path + " is not a regular file (give a regular file or a new path)");
    }
    return 0;
}

std::string seriesName(const std::string& dir, uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return (fs::path(dir) / name).string();
}

/// The first picture of the --screenshots series that something other than a regular file holds
/// (a FIFO, a device, a link, a folder), among the names a run of `stepLimit` steps (0: no bound)
/// writes; "" when there is none.
std::string takenSeriesName(const std::string& dir, uint64_t every, uint64_t stepLimit) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "frame_", suffix = ".png";
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const uint64_t frame = std::stoull(digits);
        const std::string path = seriesName(dir, frame);
        if (frame == 0 || frame % every != 0 || (stepLimit != 0 && frame > stepLimit) ||
            fs::path(path).filename() != name) {
            continue;
        }
        if (!engine::FileUtils::isReplaceable(path)) {
            return path;
        }
    }
    return "";
}

struct Prepared {
    CommandLine::Options options;
    uint64_t stepLimit = 0;
    /// The data folder the run uses: --data-dir, a replay's own, or "" for the default.
    std::string dataFolder;
    /// The throwaway data folder of a replay, removed at the end.
    std::string temporaryDataDir;
    /// The run ends once the autopilot's game has given way to the next scene.
    bool untilResults = false;
};

// Steps a replay may spend in the boot before its game starts.
constexpr uint64_t replayBootAllowance = 60 * 60;

/// Reads the replay, takes its seed, level and ship, and gives it a fresh data folder.
int prepareReplay(Prepared& out) {
    CommandLine::Options& options = out.options;
    ReplaySession* session = ReplaySession::getInstance();
    std::string error;
    if (!session->startReplay(options.replay, error) || !session->checkAssets(error)) {
        return fail(error);
    }
    const Replay& replay = session->getReplay();
    options.seed = replay.seed;
    options.level = replay.level;
    options.ship = replay.ship;
    // A fresh folder of its own: nothing already there is reused or removed.
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "pyrelith-replay-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        return fail("cannot create a temporary data folder for the replay");
    }
    out.temporaryDataDir = pattern;
    out.dataFolder = pattern;
    return 0;
}

/// Everything that can reject the command line before the app starts; 0 when all is well.
int prepare(const std::vector<std::string>& args, Prepared& out) {
    std::string error;
    if (!CommandLine::parse(args, out.options, error)) {
        return fail(error + " (see --help)");
    }
    const CommandLine::Options& options = out.options;
    if (options.help || !options.replayInfo.empty()) {
        return 0;
    }
    // Each output replaces what is at its path: its folder must be there, and only a regular file
    // (or nothing) may stand there. A device, a FIFO or a link is refused before anything runs.
    for (const auto& [option, path] : {std::pair{"--record", &options.record},
                                       std::pair{"--screenshot", &options.screenshot},
                                       std::pair{"--animation", &options.animation}}) {
        if (const int status = checkOutput(option, *path); status != 0) {
            return status;
        }
    }
    if (!options.record.empty()) {
        // A recording is of a game: without --level it is level 0.
        out.options.level = options.level.value_or(0);
    }

    const std::string assets = options.assets.empty() ? defaultAssetRoot : options.assets;
    if (!isDirectory(assets)) {
        return fail("asset folder '" + assets + "' not found");
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(assets);

    if (!options.dataDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.dataDir, ec);
        if (!isDirectory(options.dataDir) || ::access(options.dataDir.c_str(), W_OK) != 0) {
            return fail("data folder '" + options.dataDir + "' cannot be created or written");
        }
        out.dataFolder = options.dataDir;
    }
    if (!options.screenshotsDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.screenshotsDir, ec);
        if (!isDirectory(options.screenshotsDir)) {
            return fail("screenshot folder '" + options.screenshotsDir + "' cannot be created");
        }
    }

    if (!options.services.empty()) {
        std::string origin, prefix, why;
        if (!plugins::NativeHttpTransport::splitAddress(options.services, origin, prefix, why)) {
            return fail("--services " + options.services + ": " + why);
        }
    }

    if (!options.replay.empty()) {
        if (const int status = prepareReplay(out); status != 0) {
            return status;
        }
    }

    if (options.level) {
        if (!files->isFileExist(TimelineLoader::fileName)) {
            return fail("--level " + std::to_string(*options.level) + ": no level file " +
                        TimelineLoader::fileName + " in '" + assets + "'");
        }
        TimelineLoader::getInstance()->load();
        const int count = TimelineLoader::getInstance()->getNbLevels();
        if (count == 0) {
            return fail("--level " + std::to_string(*options.level) + ": the level file in '" + assets +
                        "' is damaged or has no levels");
        }
        if (*options.level < 0 || *options.level >= count) {
            return fail("--level " + std::to_string(*options.level) + " is out of range: levels are 0 to " +
                        std::to_string(count - 1));
        }
    }

    if (options.fromAction) {
        TimelineLoader* loader = TimelineLoader::getInstance();
        if (!options.level && files->isFileExist(TimelineLoader::fileName)) {
            loader->load();
        }
        const int level = options.level.value_or(0);
        const zelnarok::fbs::Timeline* timeline =
            level < loader->getNbLevels() ? loader->getTimeline(level) : nullptr;
        const int endIndex = timeline ? static_cast<int>(timeline->end_index()) : 0;
        if (*options.fromAction >= endIndex) {
            return fail(
                "--from-action " + std::to_string(*options.fromAction) + " is out of range: level " +
                std::to_string(level) +
                (endIndex > 0 ? " has actions 0 to " + std::to_string(endIndex - 1) : " has no actions"));
        }
    }

    if (!options.headless && !options.screenshot.empty() && !options.frames && options.seconds <= 0.0) {
        // A window runs until it is closed, and by then the last frame is gone.
        return fail("--screenshot in a window needs --frames or --seconds (or use --headless)");
    }

    const double step = engine::Director::getInstance()->getStep();
    if (!options.replay.empty() && !options.frames && options.seconds <= 0.0) {
        // The replay ends the run itself where the recording ended.
        out.stepLimit = ReplaySession::getInstance()->getReplay().steps + replayBootAllowance;
    } else if (options.frames) {
        out.stepLimit = options.frames;
    } else if (options.seconds > 0.0) {
        out.stepLimit = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(options.seconds / step)));
    } else if (options.headless && options.autopilot &&
               (options.level || options.ship || options.fromAction)) {
        out.stepLimit = static_cast<uint64_t>(std::llround(autopilotCapSeconds / step));
        out.untilResults = true;
    } else if (options.headless) {
        out.stepLimit = static_cast<uint64_t>(std::llround(defaultHeadlessSeconds / step));
    }
    if (!options.screenshotsDir.empty()) {
        if (const std::string taken = takenSeriesName(options.screenshotsDir, options.every, out.stepLimit);
            !taken.empty()) {
            return fail("--screenshots " + options.screenshotsDir + ": " + taken +
                        " is not a regular file (remove it or give another folder)");
        }
    }
    return 0;
}

/// Takes the installed data folder for this run; 0 when it is the run's.
int claimDataFolder() {
    // One game per data folder: two would each save over the other's progress.
    const std::string data = engine::FileUtils::getInstance()->getWritablePath();
    switch (engine::FileUtils::lockFolder(data)) {
    case engine::FileUtils::LockStatus::Busy:
        return fail("data folder '" + data + "' is in use by another game");
    case engine::FileUtils::LockStatus::Failed:
        std::cerr << "pyrelith: cannot lock the data folder '" << data << "'" << std::endl;
        break;
    case engine::FileUtils::LockStatus::Locked:
        engine::FileUtils::removeStaleTemporaryFiles(data);
        break;
    }
    return 0;
}

int showReplayInfo(const std::string& path) {
    Replay replay;
    std::string error;
    bool fileProblem = false;
    if (!Replay::read(path, replay, error, &fileProblem)) {
        std::cerr << "pyrelith: " << error << std::endl;
        // A path that is no replay file at all is a bad value; a damaged replay is a failed read.
        return fileProblem ? Launcher::badUsage : 1;
    }
    std::cout << "replay " << path << "\n" << replay.describe();
    return 0;
}

// An animation of a run that goes straight to a game starts once the game shows; the boot is not
// play. Once started it runs to the end.
bool animating(const CommandLine::Options& options, const ScreenshotCamera& camera) {
    if (options.animation.empty()) {
        return false;
    }
    if (!StartOptions::goesToGame(options) || camera.getAnimationFrames() > 0) {
        return true;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Scene* scene = director->getRunningScene();
    if (!scene || director->isTransitionRunning()) {
        return false;
    }
    for (engine::Node* child : scene->getChildren()) {
        if (dynamic_cast<PlayField*>(child)) {
            return true;
        }
    }
    return false;
}

/// What a run keeps of its step `steps`: every --every steps, a picture of the --screenshots series
/// and a frame of the --animation.
void captureStep(const CommandLine::Options& options, ScreenshotCamera& camera, uint64_t steps) {
    if (steps % options.every != 0) {
        return;
    }
    if (!options.screenshotsDir.empty()) {
        camera.capture(seriesName(options.screenshotsDir, steps));
    }
    if (animating(options, camera)) {
        camera.captureAnimationFrame(options.every);
    }
}

int runHeadless(const Prepared& prepared, engine::HeadlessBackend& backend, RunMonitor& monitor,
                ScreenshotCamera* camera, const Autopilot* autopilot) {
    const CommandLine::Options& options = prepared.options;
    AppDelegate app;
    if (!app.launch(backend)) {
        return 1;
    }
    monitor.start();
    engine::Director* director = engine::Director::getInstance();
    for (uint64_t frame = 1; frame <= prepared.stepLimit && !director->isEnded(); ++frame) {
        if (prepared.untilResults && autopilot && autopilot->isRunOver()) {
            break;
        }
        backend.stepFrame();
        if (camera) {
            captureStep(options, *camera, frame);
        }
    }
    monitor.poll();
    if (camera && !options.screenshot.empty()) {
        camera->capture(options.screenshot);
    }
    return 0;
}

/// --renderer, else the "renderer" setting (a value it does not know counts as auto).
engine::DrawingChoice drawingChoice(const CommandLine::Options& options) {
    const std::string asked = !options.renderer.empty()
                                  ? options.renderer
                                  : engine::Settings::getInstance()->getStringForKey(rendererSettingKey, "auto");
    return engine::parseDrawingChoice(asked).value_or(engine::DrawingChoice::Auto);
}

int runWindowed(const Prepared& prepared, engine::SdlBackend& backend, RunMonitor& monitor,
                ScreenshotCamera* camera, double launched) {
    const CommandLine::Options& options = prepared.options;
    // The "renderer" setting is read from the run's data folder, installed by now.
    backend.setDrawingChoice(drawingChoice(options));
    AppDelegate app;
    if (!app.launch(backend)) {
        std::cerr << "pyrelith: no window could be opened (no display? try --headless)" << std::endl;
        return 1;
    }
    const double bootSceneReady = backend.now();
    engine::Director::getInstance()->setSpeed(options.speed);
    monitor.setStepLimit(prepared.stepLimit);
    if (camera) {
        const uint64_t every = options.screenshotsDir.empty() && options.animation.empty() ? 0 : options.every;
        monitor.setStepHook(every, [&options, &monitor, camera](uint64_t steps) {
            captureStep(options, *camera, steps);
            if (monitor.getEndedAtStep() != 0 && !options.screenshot.empty()) {
                camera->capture(options.screenshot);
            }
        });
    }
    monitor.start();
    const int status = backend.run(app);
    monitor.poll();

    const engine::SdlBackend::StartTimes& start = backend.getStartTimes();
    auto sinceLaunch = [launched](double t) { return t > 0.0 ? (t - launched) * 1000.0 : 0.0; };
    RunReport::Window window;
    window.renderer = engine::drawingPathName(backend.getDrawingPath());
    window.reason = backend.getDrawingReason();
    window.videoMs = sinceLaunch(start.videoStarted);
    window.rendererMs = sinceLaunch(start.rendererMade);
    window.bootSceneMs = sinceLaunch(bootSceneReady);
    window.firstFrameMs = sinceLaunch(start.firstFrame);
    window.framesPresented = backend.getBatchRenderer().getFramesPresented();
    window.framesSkipped = backend.getBatchRenderer().getFramesSkipped();
    RunReport::getInstance()->setWindow(window);
    return status;
}

/// --services: the online game service, its requests on worker threads, instead of the local one.
plugins::HttpGameServices* installOnlineServices(const CommandLine::Options& options) {
    if (options.services.empty()) {
        return nullptr;
    }
    auto services =
        std::make_unique<plugins::HttpGameServices>(std::make_unique<plugins::NativeHttpTransport>(options.services));
    plugins::HttpGameServices* installed = services.get();
    if (!options.linkCode.empty()) {
        services->setLinkCode(options.linkCode);
    }
    plugins::GameServices::setBackend(std::move(services));
    return installed;
}

/// --link-code: a new code for this device's account, printed; 0 when there is one.
int printLinkCode(plugins::HttpGameServices& online) {
    std::string code, error;
    bool answered = false;
    online.requestLinkCode([&](const std::string& c, const std::string& e) {
        code = c;
        error = e;
        answered = true;
    });
    online.settle(plugins::HttpGameServices::defaultDeadline + 1.0);
    if (!answered || code.empty()) {
        std::cerr << "pyrelith: no link code: "
                  << (error == "not signed in" ? "this data folder has no account of that service (sign in first)"
                                               : (error.empty() ? "no answer" : error))
                  << std::endl;
        return 1;
    }
    std::cout << "link code " << code << " (valid 10 minutes): give it to the other device with --link "
              << code << std::endl;
    return 0;
}

/// What the run stands on: the window's platform, or the headless loop with the desktop's text and
/// system services (no sound).
struct DesktopPlatform {
    std::unique_ptr<engine::HeadlessBackend> headless;
    std::unique_ptr<engine::SdlPlatform> desktop;

    explicit DesktopPlatform(const CommandLine::Options& options) {
        const engine::Size design{AppDelegate::designWidth, AppDelegate::designHeight};
        if (options.headless) {
            headless = std::make_unique<engine::HeadlessBackend>(design);
            desktop = std::make_unique<engine::SdlPlatform>(*headless);
            return;
        }
        engine::SdlBackend::Options window;
        window.fitSize = design;
        // A machine without a sound device plays silent, said in one line.
        desktop = std::make_unique<engine::SdlPlatform>(window, [](bool opened) {
            if (!opened) {
                std::cerr << "pyrelith: no sound device, the game runs silent" << std::endl;
            }
        });
    }
};

} // namespace

int Launcher::run(const std::vector<std::string>& args) {
    const double launched = engine::SdlBackend::clockSeconds();
    engine::FileUtils::getInstance()->setAppName(AppDelegate::dataFolderName);
    Prepared prepared;
    if (const int status = prepare(args, prepared); status != 0) {
        return status;
    }
    const CommandLine::Options& options = prepared.options;
    if (options.help) {
        std::cout << CommandLine::usage();
        return 0;
    }
    if (!options.replayInfo.empty()) {
        return showReplayInfo(options.replayInfo);
    }
    // The platform, installed once for the run: the data folder is the command line's.
    DesktopPlatform platform(options);
    engine::Platform supplied = platform.desktop->supply();
    supplied.dataFolder = prepared.dataFolder;
    const engine::Platform::Scope installed(supplied);
    if (const int status = claimDataFolder(); status != 0) {
        return status;
    }
    plugins::HttpGameServices* online = installOnlineServices(options);
    if (online && options.newLinkCode) {
        const int status = printLinkCode(*online);
        plugins::GameServices::setBackend(nullptr);
        return status;
    }
    Autopilot autopilot;
    StartOptions::apply(options, autopilot);

    RunReport* report = RunReport::getInstance();
    RunMonitor monitor(*report);
    std::unique_ptr<ScreenshotCamera> camera;
    if (!options.screenshot.empty() || !options.screenshotsDir.empty() || !options.animation.empty()) {
        camera = std::make_unique<ScreenshotCamera>(
            engine::Size{AppDelegate::designWidth, AppDelegate::designHeight});
    }

    int status = 0;
    if (platform.headless) {
        status = runHeadless(prepared, *platform.headless, monitor, camera.get(), &autopilot);
    } else {
        status = runWindowed(prepared, *platform.desktop->getWindow(), monitor, camera.get(), launched);
    }
    autopilot.stop();

    engine::Director* director = engine::Director::getInstance();
    const uint64_t frames = monitor.getEndedAtStep() ? monitor.getEndedAtStep() : director->getTotalFrames();
    // The director keeps its step in double precision; its float getter would drift over long runs.
    const uint64_t total = director->getTotalFrames();
    const double step =
        total ? director->getSimulationTime() / static_cast<double>(total) : director->getStep();
    report->setRunLength(frames, static_cast<double>(frames) * step);
    monitor.stop();
    std::string replayError;
    if (!ReplaySession::getInstance()->finishRecording(replayError)) {
        std::cerr << "pyrelith: " << replayError << std::endl;
        status = status == 0 ? 1 : status;
    }
    if (online) {
        // What the run handed to the service is in its outbox before the process ends; what is
        // still on its way then is sent by the next start.
        online->settle(onlineSettleSeconds);
        if (options.headless) {
            online->settleRankedRuns(plugins::HttpGameServices::defaultDeadline * 2.0);
        }
        plugins::GameServices::setBackend(nullptr);
    }
    if (!prepared.temporaryDataDir.empty()) {
        std::error_code ec;
        fs::remove_all(prepared.temporaryDataDir, ec);
    }
    if (camera && !options.animation.empty() && !camera->saveAnimation(options.animation)) {
        std::cerr << "pyrelith: the animation " << options.animation << " could not be written"
                  << (camera->getAnimationFrames() == 0 ? " (no frame: the run ended first)" : "") << std::endl;
        status = status == 0 ? 1 : status;
    } else if (camera && !camera->allWritten()) {
        std::cerr << "pyrelith: a screenshot could not be written" << std::endl;
        status = status == 0 ? 1 : status;
    }
    if (options.report) {
        std::cout << report->toJson() << std::endl;
    }
    return status;
}

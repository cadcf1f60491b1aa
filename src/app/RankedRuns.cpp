#include "src/app/RankedRuns.h"

#include "engine/base/Random.h"
#include "engine/app/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "plugins/game_services/GameServices.h"
#include "engine/scene/Scene.h"
#include "src/app/Replay.h"
#include "src/app/BootLayer.h"
#include "src/app/ReplaySession.h"
#include "src/common/Routes.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/game/GameScene.h"

#include <cstdlib>
#include <optional>

namespace {

// Steps recorded past the moment the results are asked for, so a replay played to its length
// certainly reaches them.
constexpr uint64_t resultsMargin = 60;

struct Recording {
    plugins::RunTicket ticket;
    Replay replay;
    uint64_t base = 0;
};
std::optional<Recording>& current() {
    static std::optional<Recording> recording;
    return recording;
}

int effectiveSwipe() {
    return engine::Settings::getInstance()->getIntegerForKey("swipe", 0, 0, 2);
}

void start(int level, int ship) {
    current().reset();
    const DesignerOptions designer = SceneRoutes::installedDesigner();
    if (ReplaySession::getInstance()->getMode() != ReplaySession::Mode::Off || designer.invulnerable ||
        designer.firstAction > 0) {
        // A replay played or written to a file owns the seed and the recording; the designer's
        // options change the game itself.
        return;
    }
    std::optional<plugins::RunTicket> ticket = plugins::GameServices::takeRunTicket(level, ship);
    if (!ticket || ticket->swipe != effectiveSwipe()) {
        // No ticket, or the setting changed since it was asked: an unranked run, as always.
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    // The service's seed. Its record of the stars is what the run is replayed on; the device's own
    // balance is the player's progress and is never changed for a ranking. The two differ only
    // where the run spends stars (a continue): a continue bought with stars the service has not
    // verified does not replay to the same score, and the service refuses that run.
    engine::Random::shared().seed(ticket->seed);
    std::srand(ticket->seed);
    Recording recording;
    recording.ticket = *ticket;
    recording.replay.seed = ticket->seed;
    recording.replay.level = level;
    recording.replay.ship = ship;
    recording.replay.swipe = ticket->swipe;
    recording.replay.starBalance = ticket->starBalance;
    recording.replay.assetFingerprint = ReplaySession::levelFileFingerprint();
    recording.base = director->getTotalFrames();
    director->startRecording();
    current() = std::move(recording);
}

void finish(int64_t score) {
    if (!current()) {
        return;
    }
    Recording recording = std::move(*current());
    current().reset();
    engine::Director* director = engine::Director::getInstance();
    director->stopRecording();
    std::vector<engine::InputRecord> records = director->getRecordedInput().getRecords();
    for (auto& r : records) {
        r.step -= recording.base;
    }
    recording.replay.input = engine::InputLog(std::move(records));
    recording.replay.steps = director->getTotalFrames() - recording.base + resultsMargin;
    const double seconds = static_cast<double>(recording.replay.steps) * director->getStep();
    plugins::GameServices::submitRun(recording.ticket, score, recording.replay.encode(), seconds);
}

/// The particle systems under `node` draw from a generator of their own from now on: the scene a
/// ranked game leaves goes on moving through the fade without touching the game's random numbers.
void leaveTheRunsRandomAlone(engine::Node* node) {
    static engine::Random ownGenerator;
    if (auto* particles = dynamic_cast<engine::ParticleSystem*>(node)) {
        particles->setRandom(&ownGenerator);
    }
    for (engine::Node* child : node->getChildren()) {
        leaveTheRunsRandomAlone(child);
    }
}

void drop() {
    if (current()) {
        engine::Director::getInstance()->stopRecording();
        current().reset();
    }
}

} // namespace

void RankedRuns::install(int bootLevel, bool fasterThanRealTime) {
    Routes& routes = Routes::installed();
    routes.shipSelection = [next = routes.shipSelection] {
        plugins::GameServices::requestRunTickets(Config::getInstance()->currentLevel, effectiveSwipe());
        return Routes::make(next);
    };
    routes.game = [next = routes.game](int level, zelnarok::fbs::WeaponType weapon) -> engine::Scene* {
        start(level, static_cast<int>(weapon));
        if (current()) {
            // The service replays the run from the moment its game is made, after a boot that draws
            // no random numbers, through the fade a game from ship selection has: the scene left
            // here (ship selection, its stars drifting) must not draw any of the run's either.
            if (engine::Scene* leaving = engine::Director::getInstance()->getRunningScene()) {
                leaveTheRunsRandomAlone(leaving);
            }
        }
        return Routes::make(next, level, weapon);
    };
    routes.results = [next = routes.results](const RunResult& run) {
        finish(run.score);
        return Routes::make(next, run);
    };
    // A game left for the menu (the pause menu's quit) ends unranked.
    routes.menu = [next = routes.menu] {
        drop();
        return Routes::make(next);
    };
    if (bootLevel >= 0) {
        // The boot lasts long enough for the tickets of a remembered account to arrive, in real time.
        plugins::GameServices::requestRunTickets(bootLevel, effectiveSwipe());
        if (fasterThanRealTime) {
            plugins::GameServices::awaitRunTickets(BootLayer::signInTimeoutSeconds);
        }
    }
}

bool RankedRuns::isRecording() {
    return current().has_value();
}

void RankedRuns::reset() {
    drop();
}

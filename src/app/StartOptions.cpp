#include "src/app/StartOptions.h"

#include "engine/base/Random.h"
#include "engine/platform/Language.h"
#include "src/app/RankedRuns.h"
#include "src/app/ReplaySession.h"
#include "src/app/RunReport.h"
#include "src/app/SceneRoutes.h"
#include "src/game/Autopilot.h"

#include <cstdlib>
#include <random>

void StartOptions::apply(const CommandLine::Options& options, Autopilot& autopilot) {
    if (!options.lang.empty()) {
        engine::Language::setOverride(options.lang);
    }
    const uint32_t seed = options.seed ? *options.seed : std::random_device{}();
    engine::Random::shared().seed(seed);
    std::srand(seed);
    RunReport::getInstance()->setSeed(seed);
    if (!options.record.empty()) {
        // Before the routes: the game the boot hands over to tells the recording it starts.
        ReplaySession::getInstance()->startRecording(options.record, seed, options.level.value_or(0),
                                                     options.ship.value_or(0));
    }

    SceneRoutes::install({options.invulnerable, options.fromAction.value_or(0)});
    // On an online service that verifies runs, games on its tickets are recorded and submitted.
    RankedRuns::install(goesToGame(options) ? options.level.value_or(0) : -1, options.headless);
    if (goesToGame(options)) {
        // The boot still loads everything a game needs, then hands over to the game instead of the menus.
        SceneRoutes::bootIntoGame(options.level.value_or(0), options.ship.value_or(0));
    }

    if (options.autopilot) {
        autopilot.setSkill(static_cast<AutopilotSkillLevel>(
                               options.skill.value_or(static_cast<int>(AutopilotSkillLevel::Perfect))),
                           seed);
        autopilot.start();
    }
}

bool StartOptions::goesToGame(const CommandLine::Options& options) {
    return options.level || options.ship || options.fromAction || options.invulnerable;
}

// The game scene, part two of three: what hits mean (score, pickups, the achievements they earn),
// the ship's fate (lives, game over, the continue) and the settlement of a run. The contact rules
// themselves are the play field's (PlayField.cpp).
#include "src/game/GameScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scheduler/Scheduler.h"
#include "plugins/game_services/GameServices.h"
#include "src/data/Config.h"
#include "src/data/SoundModule.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameSupport.h"
#include "src/game/Ship.h"
#include "src/common/Routes.h"
#include "src/common/RunRecord.h"
#include "src/common/SceneRecipes.h"

#include <algorithm>
#include <cstdint>

using namespace gametables;

namespace {

constexpr float explosionSeconds = 1.0f;
constexpr float respawnSeconds = 1.0f;
constexpr float replaceFadeSeconds = 0.5f;

} // namespace

// --- what hits mean ------------------------------------------------------------------------------

bool GameScene::hitUfo(Breakable* breakable, int damage) {
    if (!breakable) {
        return false;
    }
    // Holds a reference for the whole call. Score and type are still read after damage(), which
    // may take the breakable out of the scene and drop its last other reference.
    engine::RefPtr<Breakable> keep = breakable;
    // A negative damage stands for a hit meant to destroy outright, so it is swapped for a very
    // large amount. Zero and positive values pass through as they are.
    const int amount = damage < 0 ? 100000 : damage;
    if (!breakable->damage(amount)) {
        return false;
    }
    score += breakable->score;
    updateScore();
    switch (breakable->type) {
    case BreakableType::Duck:
    case BreakableType::DuckMirrored:
        unlockAchievement("achievement_shoot_the_duck");
        playSoundEffect("sounds/explode.wav");
        break;
    case BreakableType::Boss:
        // A boss that falls with the last ship does not complete the game; a continue does.
        if (shipDown) {
            // Remembered until startContinue, which sends the game-complete event once the ship is
            // back. If the player gives up instead, gameOver settles the run without that
            // sequence.
            bossFellUnseen = true;
        } else {
            startShake();
            playSoundEffect("sounds/explode_boss.wav");
            engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameComplete");
        }
        break;
    default:
        playSoundEffect("sounds/explode.wav");
        break;
    }
    return true;
}

void GameScene::onPickup(BonusType type) {
    switch (type) {
    case BonusType::Star:
        starsCollected += 1;
        if (starsLabel) {
            starsLabel->setString(std::to_string(starsCollected));
        }
        // Stars do not change the running score, so updateScore is not involved and the record has
        // to be refreshed here. Their 1000 points apiece are added in gameOver.
        reportProgress();
        break;
    case BonusType::Points500:
        score += 500;
        updateScore();
        break;
    case BonusType::Shield:
        unlockAchievement("achievement_hit_the_shield");
        break;
    default:
        break;
    }
}

void GameScene::updateScore() {
    if (scoreLabel) {
        scoreLabel->setString(std::to_string(score));
    }
    reportProgress();
}

void GameScene::onTurboOver() {
    if (comboCount >= 50) {
        unlockAchievement("achievement_hit_the_turbo");
    }
}

// --- the ship's fate -----------------------------------------------------------------------------

void GameScene::hitShip() {
    // The order matters: for an invulnerable run shipTakesHit() is not called at all.
    if (designer.invulnerable || !shipTakesHit()) {
        return;
    }
    if (GameRecord* game = RunRecord::game()) {
        game->losses.push_back(GameRecord::Loss{
            engine::Director::getInstance()->getSimulationTime() - game->startedAt, current_action, hitRelease});
    }
    // lives counts the ships in reserve. Starting from 3, three hits bring it to 0 and the fourth
    // lands here. The range test also keeps the icon index below, lives - 1, between 0 and
    // maxLives - 1.
    if (lives < 1 || lives > maxLives) {
        startShake();
        playSoundEffect("sounds/bigboom.wav");
        // Set before the delay starts: until onShipExplosed runs, the pause button, the back key
        // and the menu touches are ignored, and a boss that falls is kept for later.
        shipDown = true;
        scheduleOnce([this](float dt) { onShipExplosed(dt); }, "onShipExplosed", explosionSeconds);
        if (engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("GAME OVER")) {
            label->setScale(2.0f);
            label->setTag(tagGameOverLabel);
            label->setAnchorPoint({0.5f, 0.5f});
            label->setNormalizedPosition({0.5f, 0.5f});
            addChild(label, 11);
            label->runAction(engine::Blink::create(2.0f, 20));
        }
        return;
    }
    playSoundEffect("sounds/boom.wav");
    startShake();
    // Lowered first so that it doubles as the index of the icon to remove: going from 3 to 2 takes
    // icon 2, the rightmost. The slot is then cleared, since the removed sprite may be gone.
    lives -= 1;
    if (engine::Sprite* icon = lifeIcons[static_cast<size_t>(lives)]) {
        icon->removeFromParent(true);
        lifeIcons[static_cast<size_t>(lives)] = nullptr;
    }
    reportProgress();
    scheduleOnce([this](float dt) { onRes(dt); }, "onRes", respawnSeconds);
}

void GameScene::onShipExplosed(float) {
    playSoundEffect("sounds/gameover.wav");
    if (extraLifeUsed) {
        gameOver();
        return;
    }
    setTimeScale(1.0f);
    // Cleared before the continue menu opens, because onTouchEvent drops touches while shipDown is
    // set and the menu's buttons would not respond.
    shipDown = false;
    pause();
    pauseGame();
    showExtraMenu();
}

// --- end of the run ------------------------------------------------------------------------------

void GameScene::gameOver() {
    // The countdown, the give-up button and the level's own end can meet in one frame; the run
    // is settled once, or its stars would be added twice.
    if (runSettled) {
        return;
    }
    runSettled = true;
    pause();
    setTimeScale(1.0f);

    const zelnarok::fbs::Timeline* timeline = TimelineLoader::getInstance()->getTimeline();
    const int endIndex = timeline ? timeline->end_index() : 0;
    int distancePercent = 100;
    // Integer percentage, rounded down: action 30 of 120 gives 25. At or past the end it stays
    // 100, which also keeps an end index of 0 out of the division.
    if (current_action < endIndex) {
        distancePercent =
            static_cast<int>(static_cast<float>(current_action) / static_cast<float>(endIndex) * 100.0f);
    }

    Config* config = Config::getInstance();
    // An invulnerable run proves nothing, so it earns nothing: no stars, no best score.
    const bool starsChanged = !designer.invulnerable && config->updateX(static_cast<int16_t>(starsCollected));
    const int noExtraLifeBonus = extraLifeUsed ? 0 : 5000;
    // With a score of 12000, 2 lives, 4 stars and no continue this gives 12000 + 6000 + 4000 +
    // 5000 = 27000.
    const int finalScore = score + 3000 * lives + 1000 * starsCollected + noExtraLifeBonus;

    bool saved = false;
    if (designer.invulnerable) {
        // Nothing to write.
    } else if (finalScore > config->getBs(config->currentLevel)) {
        config->updateBs(config->currentLevel, finalScore);
        saved = config->saveFbs();
    } else if (starsChanged || nextLevelUnlocked) {
        // The best score stands, but the stars or the unlock made in levelEnd changed the config
        // in memory, and this is what writes them out. A score equal to the best also comes this
        // way.
        saved = config->saveFbs();
    }
    reportRun(finalScore, distancePercent, saved);

    const WeaponType weapon = ship ? ship->weapon : WeaponType::MachineGun;
    const RunResult result{finalScore,      lives, distancePercent, weapon, nextLevelUnlocked, starsCollected,
                           noExtraLifeBonus, designer};
    Routes::go(Routes::make(Routes::installed().results, result), replaceFadeSeconds);
}

void GameScene::unlockAchievement(const char* achievement) const {
    if (designer.invulnerable) {
        return;
    }
    plugins::GameServices::unlockAchievement(achievement);
    reportAchievement(achievement);
}

#include "src/game/GameScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/audio/Audio.h"
#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/platform/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scheduler/Scheduler.h"
#include "plugins/game_services/GameServices.h"
#include "src/app/RunReport.h"
#include "src/data/Config.h"
#include "src/data/SoundModule.h"
#include "src/data/TimelineLoader.h"
#include "src/game/Bomb.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/Missile.h"
#include "src/game/Ship.h"
#include "src/scenes/GameOverScene.h"
#include "src/scenes/SceneRecipes.h"

#include <algorithm>
#include <cstdint>

using namespace gametables;

namespace {

/// Seconds the running screen shake has lasted; shared by every game scene.
float shakeElapsed = 0.0f;

constexpr float turboSeconds = 10.0f;
constexpr float turboGalaxySpeed = 600.0f;
constexpr float normalGalaxySpeed = 400.0f;
constexpr float explosionSeconds = 1.0f;
constexpr float respawnSeconds = 1.0f;
constexpr float replaceFadeSeconds = 0.5f;

void setTimeScale(float scale) {
    engine::Director::getInstance()->getScheduler()->setTimeScale(scale);
}

void effect(const char* path) {
    SoundModule::playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

bool shipInTurbo(const Ship* ship) {
    return ship && ship->turboEffect != nullptr;
}

} // namespace

float noise(int x, int y) {
    // Unsigned arithmetic gives the two's-complement wrap-around without overflow.
    uint32_t k = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y);
    k ^= k << 13;
    const uint32_t v = (k * (k * k * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return static_cast<float>(1.0 - static_cast<double>(v) / 1073741824.0);
}

const char* GameScene::comboRating(int count) {
    if (count >= 40) {
        return "PERFECT";
    }
    if (count >= 30) {
        return "GREAT";
    }
    if (count >= 20) {
        return "NICE";
    }
    if (count >= 11) {
        return "GOOD";
    }
    return "";
}

// --- contacts ------------------------------------------------------------------------------------

bool GameScene::onContactBegin(engine::PhysicsContact& contact) {
    // Rules below remove nodes; keep both alive until the handler is done with them.
    engine::RefPtr<engine::Node> a = contact.getNodeA();
    engine::RefPtr<engine::Node> b = contact.getNodeB();
    if (!a || !b) {
        return true;
    }
    const int ta = a->getTag();
    const int tb = b->getTag();
    if (ta == tagMissile) {
        missileHit(a.get(), b.get());
    } else if (tb == tagMissile) {
        missileHit(b.get(), a.get());
    } else if (ta == tagBomb) {
        if (tb == tagBreakable) {
            hitUfo(dynamic_cast<Breakable*>(b.get()), 1);
        }
    } else if (tb == tagBomb) {
        if (ta == tagBreakable) {
            hitUfo(dynamic_cast<Breakable*>(a.get()), 1);
        }
    } else if (ta == tagEnemyShot || tb == tagEnemyShot) {
        engine::Node* shot = ta == tagEnemyShot ? a.get() : b.get();
        engine::Node* other = ta == tagEnemyShot ? b.get() : a.get();
        shot->removeFromParent(true);
        if (other->getTag() == tagShip && !shipInTurbo(ship)) {
            hitShip();
        }
    } else if (ta == tagBonus || tb == tagBonus) {
        engine::Node* pickup = ta == tagBonus ? a.get() : b.get();
        engine::Node* other = ta == tagBonus ? b.get() : a.get();
        pickup->removeFromParent(true);
        if (other->getTag() == tagShip) {
            hitBonus(dynamic_cast<Bonus*>(pickup), other);
        }
    } else if ((ta == tagBreakable && tb == tagShip) || (ta == tagShip && tb == tagBreakable)) {
        auto* breakable = dynamic_cast<Breakable*>(ta == tagBreakable ? a.get() : b.get());
        if (shipInTurbo(ship)) {
            const bool destroyed = hitUfo(breakable, -1);
            if (turboCount != 0 && destroyed) {
                showTurboCombo();
            }
        } else {
            hitShip();
        }
    }
    return true;
}

void GameScene::missileHit(engine::Node* missileNode, engine::Node* other) {
    auto* missile = dynamic_cast<Missile*>(missileNode);
    const int otherTag = other->getTag();
    if (otherTag == tagBreakable) {
        hitUfo(dynamic_cast<Breakable*>(other), 1);
        if (missile && missile->weapon == WeaponType::Tank) {
            explodeBomb(missile->getPosition());
        }
    }
    if (missile && missile->weapon == WeaponType::Boomerang) {
        if (otherTag == tagHitZone) {
            if (shipDown) {
                missile->removeFromParent(true);
            } else {
                missile->follow(ship);
            }
        } else if (otherTag == tagShip) {
            missile->removeFromParent(true);
        }
        return;
    }
    missileNode->removeFromParent(true);
}

bool GameScene::hitUfo(Breakable* breakable, int damage) {
    if (!breakable) {
        return false;
    }
    engine::RefPtr<Breakable> keep = breakable;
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
        effect("sounds/explode.wav");
        break;
    case BreakableType::Boss:
        // A boss that falls with the last ship does not complete the game.
        if (!shipDown) {
            startShake();
            effect("sounds/explode_boss.wav");
            engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameComplete");
        }
        break;
    default:
        effect("sounds/explode.wav");
        break;
    }
    return true;
}

void GameScene::hitBonus(Bonus* bonus, engine::Node*) {
    if (!bonus) {
        return;
    }
    switch (bonus->type) {
    case BonusType::Star:
        effect("sounds/coin.wav");
        starsCollected += 1;
        if (starsLabel) {
            starsLabel->setString(std::to_string(starsCollected));
        }
        reportProgress();
        break;
    case BonusType::Turbo:
        effect("sounds/turbo.wav");
        turbo();
        break;
    case BonusType::Points500:
        effect("sounds/coin.wav");
        score += 500;
        updateScore();
        break;
    case BonusType::Shield:
        effect("sounds/shield.wav");
        unlockAchievement("achievement_hit_the_shield");
        if (ship) {
            ship->addShield();
        }
        break;
    default:
        break;
    }
}

void GameScene::explodeBomb(const engine::Vec2& position) {
    if (Bomb* bomb = Bomb::create()) {
        addChild(bomb, 0);
        bomb->explode(position);
    }
}

void GameScene::updateScore() {
    if (scoreLabel) {
        scoreLabel->setString(std::to_string(score));
    }
    reportProgress();
}

// --- turbo ---------------------------------------------------------------------------------------

void GameScene::turbo() {
    setTimeScale(2.0f);
    if (comboLabel) {
        comboLabel->setVisible(true);
    }
    if (turboCount != 0) {
        turboCount -= 1;
        unschedule("onTurboEnd");
    }
    scheduleOnce([this](float dt) { onTurboEnd(dt); }, "onTurboEnd", turboSeconds);
    unschedule("autofire");
    turboCount += 1;
    if (ship) {
        ship->startTurboEffect();
    }
    if (galaxy) {
        galaxy->setSpeed(turboGalaxySpeed);
    }
    startShake();
}

void GameScene::showTurboCombo() {
    comboCount += 1;
    if (!comboLabel) {
        return;
    }
    comboLabel->setOpacity(0);
    comboLabel->setScale(4.0f);
    comboLabel->setString(std::to_string(comboCount) + " HIT");
    comboLabel->runAction(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.5f, 2.0f)));
}

void GameScene::onTurboEnd(float) {
    turboCount -= 1;
    if (turboCount != 0) {
        return;
    }
    if (comboCount >= 50) {
        unlockAchievement("achievement_hit_the_turbo");
    }
    if (comboLabel) {
        comboLabel->runAction(engine::Sequence::create(
            engine::Spawn::create(engine::FadeOut::create(0.2f), engine::ScaleTo::create(0.2f, 4.0f)),
            engine::CallFunc::create([this] { showRating(); })));
    } else {
        showRating();
    }
    setTimeScale(1.0f);
    scheduleAutofire(0.0f);
    if (ship) {
        ship->stopTurboEffect();
    }
    if (galaxy) {
        galaxy->setSpeed(normalGalaxySpeed);
    }
}

void GameScene::showRating() {
    if (comboLabel) {
        comboLabel->setVisible(false);
    }
    const std::string word = comboRating(comboCount);
    comboCount = 0;
    if (word.empty()) {
        return;
    }
    effect("sounds/combo.wav");
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(word);
    if (!label) {
        return;
    }
    label->setScale(0.0f);
    label->setOpacity(0);
    label->setColor({57, 255, 20});
    label->setAnchorPoint({0.5f, 0.5f});
    label->setNormalizedPosition({0.5f, 0.7f});
    addChild(label, 10);
    label->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.2f, 3.0f)),
        engine::Blink::create(1.0f, 10), engine::FadeOut::create(0.2f), engine::RemoveSelf::create(true)));
}

// --- screen shake --------------------------------------------------------------------------------

void GameScene::startShake() {
    if (!isScheduled("onShakeScreen")) {
        schedule([this](float dt) { onShakeScreen(dt); }, "onShakeScreen", 0.0f,
                 engine::Scheduler::repeatForever, 0.0f);
    }
}

void GameScene::onShakeScreen(float dt) {
    const uint32_t u = engine::Random::shared().next();
    const float r = -1000.0f + 2000.0f * static_cast<float>(static_cast<double>(u) * (1.0 / 4294967296.0));
    shakeElapsed += dt;
    const float p = shakeElapsed;
    const float m = 2.0f * (1.0f - std::clamp(2.0f * p - 1.0f, 0.0f, 1.0f));
    const int n = static_cast<int>(3.0f * p + r);
    const float x = m * (2.0f * noise(n, 0) - 1.0f);
    const float y = m * (2.0f * noise(0, n) - 1.0f);
    setPosition(x, y);
    if (shakeElapsed >= 1.0f) {
        shakeElapsed = 0.0f;
        unschedule("onShakeScreen");
        setPosition(0.0f, 0.0f);
    }
}

// --- the ship's fate -----------------------------------------------------------------------------

void GameScene::hitShip() {
    if (!ship || invulnerable) {
        return;
    }
    if (ship->shielded) {
        ship->removeShield();
        return;
    }
    setTimeScale(0.5f);
    unschedule("autofire");
    ship->explode();
    RunReport::getInstance()->recordLoss(current_action);
    if (lives < 1 || lives > maxLives) {
        startShake();
        effect("sounds/bigboom.wav");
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
    effect("sounds/boom.wav");
    startShake();
    lives -= 1;
    if (engine::Sprite* icon = lifeIcons[static_cast<size_t>(lives)]) {
        icon->removeFromParent(true);
        lifeIcons[static_cast<size_t>(lives)] = nullptr;
    }
    reportProgress();
    scheduleOnce([this](float dt) { onRes(dt); }, "onRes", respawnSeconds);
}

void GameScene::onShipExplosed(float) {
    effect("sounds/gameover.wav");
    if (extraLifeUsed) {
        gameOver();
        return;
    }
    setTimeScale(1.0f);
    shipDown = false;
    pause();
    pauseGame();
    showExtraMenu();
}

void GameScene::onRes(float) {
    setTimeScale(1.0f);
    if (!ship) {
        return;
    }
    ship->res();
    scheduleAutofire(0.0f);
    Ship* respawned = ship;
    ship->runAction(engine::Sequence::create(
        engine::Blink::create(2.0f, 20), engine::CallFunc::create([respawned] { respawned->activate(); })));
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
    if (current_action < endIndex) {
        distancePercent =
            static_cast<int>(static_cast<float>(current_action) / static_cast<float>(endIndex) * 100.0f);
    }

    Config* config = Config::getInstance();
    // An invulnerable run proves nothing, so it earns nothing: no stars, no best score.
    const bool starsChanged = !invulnerable && config->updateX(static_cast<int16_t>(starsCollected));
    const int noExtraLifeBonus = extraLifeUsed ? 0 : 5000;
    const int finalScore = score + 3000 * lives + 1000 * starsCollected + noExtraLifeBonus;

    bool saved = false;
    if (invulnerable) {
        // Nothing to write.
    } else if (finalScore > config->getBs(config->currentLevel)) {
        config->updateBs(config->currentLevel, finalScore);
        saved = config->saveFbs();
    } else if (starsChanged || nextLevelUnlocked) {
        saved = config->saveFbs();
    }
    reportRun(finalScore, distancePercent, saved);

    const WeaponType weapon = ship ? ship->weapon : WeaponType::MachineGun;
    if (engine::Scene* results =
            GameOverScene::createScene(finalScore, lives, distancePercent, weapon, nextLevelUnlocked,
                                       starsCollected, noExtraLifeBonus)) {
        engine::Director::getInstance()->replaceScene(results, replaceFadeSeconds);
    }
}

void GameScene::unlockAchievement(const char* achievement) const {
    if (invulnerable) {
        return;
    }
    plugins::GameServices::unlockAchievement(achievement);
    reportAchievement(achievement);
}

/*
 * Runs the play rules shared by scenes that fly the ship. Set-up measures the visible area first,
 * because the zones and steering bounds derive from it, then adds ship, autofire and listeners.
 * Contacts arrive in onContactBegin, which sorts the pair by kind and applies one rule; that may
 * damage a breakable through the scene's hitUfo, start a turbo or call the scene's hitShip.
 * Autofire, turbo end and shake are timers known by name, so whatever cancels one must use the
 * string that scheduled it.
 */
#include "src/game/PlayField.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerPhysicsContact.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scheduler/Scheduler.h"
#include "src/game/Bomb.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameSupport.h"
#include "src/game/Missile.h"
#include "src/game/MissileUfo.h"
#include "src/game/Ship.h"
#include "src/common/SceneRecipes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

using namespace gametables;

namespace {

constexpr float turboSeconds = 10.0f;
constexpr float turboGalaxySpeed = 600.0f;
constexpr float normalGalaxySpeed = 400.0f;
constexpr int shipZ = 5;

// Judged by the ship's effect, not by turboCount. The effect stays until the ship's return move
// has ended, so the ship can go on ramming for a moment after onTurboEnd.
bool shipInTurbo(const Ship* ship) {
    return ship && ship->turboEffect != nullptr;
}

// Turns an edge shape into a mere sensor: a collision mask of 0 lets bodies pass through, while
// the contact test mask still gets touches reported. Null comes back as null.
engine::PhysicsBody* makeFrameBody(engine::PhysicsBody* body, uint32_t category, uint32_t contactTest) {
    if (body) {
        body->setDynamic(false);
        body->setGravityEnabled(false);
        body->setCategoryBitmask(category);
        body->setContactTestBitmask(contactTest);
        body->setCollisionBitmask(0);
    }
    return body;
}

const engine::PhysicsMaterial frameMaterial{bodyDensity, bodyRestitution, bodyFriction};

/// The order in which the kinds of a pair decide its rule: the first rule that names either node
/// is the one that applies, so the node of the lower rank goes first.
int ruleRank(int tag) {
    switch (tag) {
    case tagMissile:
        return 0;
    case tagBomb:
        return 1;
    case tagEnemyShot:
        return 2;
    case tagBonus:
        return 3;
    case tagBreakable:
        return 4;
    default:
        return 5;
    }
}

} // namespace

// Repeatable hash of a grid point. The mask keeps 31 bits, and dividing by 2^30 maps them to the
// range 0 to 2 before the subtraction from 1. For (0, 0) k is 0, v is 1376312589 and the result is
// about -0.28.
float noise(int x, int y) {
    // Unsigned arithmetic gives the two's-complement wrap-around without overflow.
    uint32_t k = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y);
    k ^= k << 13;
    const uint32_t v = (k * (k * k * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return static_cast<float>(1.0 - static_cast<double>(v) / 1073741824.0);
}

// Thresholds are tested from the highest down, so the first match is the best word earned: 25
// fails 40 and 30 and stops at 20 with NICE.
const char* PlayField::comboRating(int count) {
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

// --- set-up --------------------------------------------------------------------------------------

void PlayField::measureField() {
    engine::Director* director = engine::Director::getInstance();
    visibleSize = director->getVisibleSize();
    visibleOrigin = director->getVisibleOrigin();
    // With a visible width of 400 the ship moves between 20 and 380. Both bounds are 0 until this
    // has run.
    minShipX = visibleSize.width * 0.05f;
    maxShipX = visibleSize.width * 0.95f;
}

void PlayField::createComboLabel(int z) {
    comboZ = z;
    comboLabel = SceneRecipes::createBitmapLabel("");
    if (comboLabel) {
        comboLabel->setScale(2.0f);
        comboLabel->setVisible(false);
        comboLabel->setColor({126, 249, 255});
        comboLabel->setAnchorPoint({0.5f, 0.5f});
        comboLabel->setNormalizedPosition({0.5f, 0.7f});
        addChild(comboLabel, z);
    }
}

void PlayField::createHitZone() {
    engine::Node* frame = engine::Node::create();
    // The box is built around the node's own origin, so the node must sit in the middle of the
    // visible area for the edges to match the screen. Only missiles are tested against it.
    frame->setPhysicsBody(makeFrameBody(engine::PhysicsBody::createEdgeBox(visibleSize, frameMaterial, 1.0f),
                                        categoryFrame, categoryMissile));
    frame->setTag(tagHitZone);
    frame->setPosition(visibleOrigin + engine::Vec2{visibleSize.width / 2.0f, visibleSize.height / 2.0f});
    addChild(frame, 0);
}

void PlayField::createEndZone() {
    engine::Node* edge = engine::Node::create();
    const float w = visibleSize.width;
    // The segment runs a full width to each side of mid-screen: with a width of 400 and origin 0
    // it spans -200 to 600, so pickups falling near the sides still meet it. onContactBegin
    // removes them there without effect.
    edge->setPhysicsBody(
        makeFrameBody(engine::PhysicsBody::createEdgeSegment({-w, 0.0f}, {w, 0.0f}, frameMaterial, 1.0f),
                      categoryBottom, categoryBonus));
    edge->setTag(tagEndZone);
    edge->setPosition(visibleOrigin.x + w / 2.0f, visibleOrigin.y);
    addChild(edge, 0);
}

Ship* PlayField::addShip(WeaponType weapon) {
    ship = Ship::create(weapon);
    if (ship) {
        addChild(ship, shipZ);
    }
    return ship;
}

void PlayField::startAutofire(WeaponType weapon, float firstDelay) {
    // The ship's own weapon wins over the argument, and a weapon without a table entry uses
    // weapons[0]. The interval is kept so that respawn and turbo end restart fire at the same
    // rate.
    const WeaponInfo* info = weaponInfo(ship ? ship->weapon : weapon);
    fireInterval = (info ? *info : weapons[0]).fireInterval;
    scheduleAutofire(firstDelay);
}

void PlayField::scheduleAutofire(float firstDelay) {
    schedule([this](float dt) { autofire(dt); }, "autofire", fireInterval, engine::Scheduler::repeatForever,
             firstDelay);
}

void PlayField::listenToPlay() {
    engine::Director* director = engine::Director::getInstance();
    director->setSteeringFeel(steeringFeel);
    engine::EventDispatcher* dispatcher = director->getEventDispatcher();
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    touch->onTouchMoved = [this](engine::Touch* t, engine::Event*) { steerShip(t->getDelta()); };
    touch->onTouchEnded = [](engine::Touch*, engine::Event*) {};
    dispatcher->addEventListenerWithSceneGraphPriority(touch, this);
    // Arrow keys and gamepads steer as a drag of the same length in each step.
    dispatcher->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create(engine::Director::steeringEventName,
                                            [this](engine::EventCustom* e) {
                                                // The user data is read as a Vec2, so the sender has
                                                // to attach one that lives through the call.
                                                steerShip(
                                                    *static_cast<const engine::Vec2*>(e->getUserData()));
                                            }),
        this);

    auto* contact = engine::EventListenerPhysicsContact::create();
    contact->onContactBegin = [this](engine::PhysicsContact& c) { return onContactBegin(c); };
    dispatcher->addEventListenerWithSceneGraphPriority(contact, this);
}

// --- steering and fire ---------------------------------------------------------------------------

void PlayField::steerShip(const engine::Vec2& delta) {
    if (shipDown || !ship) {
        return;
    }
    // The whole length of the drag sets the distance, and delta.x only picks the side. A delta of
    // (-3, 4) has length 5; with swipeSpeed 0.002 and width 400 the ship moves 4 to the left.
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    float step = length * swipeSpeed * visibleSize.width;
    if (delta.x < 0.0f) {
        step = -step;
    }
    float x = ship->getPositionX() + step;
    if (x < minShipX) {
        x = minShipX;
    } else if (x > maxShipX) {
        x = maxShipX;
    }
    ship->setPosition(x, ship->getPositionY());
}

void PlayField::autofire(float) {
    if (ship) {
        ship->fire();
    }
    playSoundEffect("sounds/hit.wav");
}

// --- contacts ------------------------------------------------------------------------------------

bool PlayField::onContactBegin(engine::PhysicsContact& contact) {
    // Rules below remove nodes; keep both alive until the handler is done with them.
    engine::RefPtr<engine::Node> first = contact.getNodeA();
    engine::RefPtr<engine::Node> second = contact.getNodeB();
    if (!first || !second) {
        return true;
    }
    // From here on a decides the rule and b is what it touched. A ship and a missile reported in
    // that order rank 5 and 0 and are swapped; equal ranks stay as they came.
    if (ruleRank(second->getTag()) < ruleRank(first->getTag())) {
        std::swap(first, second);
    }
    engine::Node* a = first.get();
    engine::Node* b = second.get();
    const int other = b->getTag();
    switch (a->getTag()) {
    case tagMissile:
        missileHit(a, b);
        break;
    case tagBomb:
        if (other == tagBreakable) {
            hitUfo(dynamic_cast<Breakable*>(b), 1);
        }
        break;
    case tagEnemyShot:
        if (other == tagShip && !shipInTurbo(ship)) {
            const auto* shot = dynamic_cast<const MissileUfo*>(a);
            // Set before hitShip, which may read it while it runs; a node that is no MissileUfo
            // gives -1.
            hitRelease = shot ? shot->releasedBy : -1;
            a->removeFromParent(true);
            hitShip();
        } else {
            a->removeFromParent(true);
        }
        break;
    case tagBonus:
        // The pickup goes whatever it touched, but only the ship collects it. The reference held
        // above lets hitBonus still read its type after the removal.
        a->removeFromParent(true);
        if (other == tagShip) {
            hitBonus(dynamic_cast<Bonus*>(a), b);
        }
        break;
    case tagBreakable:
        // A breakable that touches the ship: rammed in a turbo, a hit otherwise.
        if (other != tagShip) {
            break;
        }
        if (shipInTurbo(ship)) {
            const bool destroyed = hitUfo(dynamic_cast<Breakable*>(a), -1);
            // The ship may still ram while its effect winds down after the count has reached 0.
            // Such a hit destroys the breakable but no longer adds to the combo.
            if (turboCount != 0 && destroyed) {
                showTurboCombo();
            }
        } else {
            const auto* breakable = dynamic_cast<const Breakable*>(a);
            hitRelease = breakable ? breakable->releasedBy : -1;
            hitShip();
        }
        break;
    default:
        break;
    }
    return true;
}

// A plain missile is used up by whatever it touches. A boomerang flies on through breakables,
// turns back at the frame and is removed when it reaches the ship, or at the frame once the ship
// is down.
void PlayField::missileHit(engine::Node* missileNode, engine::Node* other) {
    auto* missile = dynamic_cast<Missile*>(missileNode);
    const int otherTag = other->getTag();
    if (otherTag == tagBreakable) {
        hitUfo(dynamic_cast<Breakable*>(other), 1);
        if (missile && missile->weapon == WeaponType::Tank) {
            // Shots are spawned into the ship's parent, which is this layer, so the missile's
            // position fits the bomb without conversion.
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

void PlayField::hitBonus(Bonus* bonus, engine::Node*) {
    if (!bonus) {
        return;
    }
    const BonusType type = bonus->type;
    switch (type) {
    case BonusType::Star:
    case BonusType::Points500:
        playSoundEffect("sounds/coin.wav");
        break;
    case BonusType::Turbo:
        playSoundEffect("sounds/turbo.wav");
        break;
    case BonusType::Shield:
        playSoundEffect("sounds/shield.wav");
        break;
    // Other kinds end here, so onPickup only hears of the four above.
    default:
        return;
    }
    onPickup(type);
    if (type == BonusType::Turbo) {
        turbo();
    } else if (type == BonusType::Shield && ship) {
        ship->addShield();
    }
}

void PlayField::explodeBomb(const engine::Vec2& position) {
    if (Bomb* bomb = Bomb::create()) {
        addChild(bomb, 0);
        bomb->explode(position);
    }
}

bool PlayField::shipTakesHit() {
    if (!ship) {
        return false;
    }
    if (ship->shielded) {
        ship->removeShield();
        return false;
    }
    // Slow motion and the halt in fire last until onRes, so a scene that lets the ship return has
    // to schedule it after a true result.
    setTimeScale(0.5f);
    unschedule("autofire");
    ship->explode();
    return true;
}

void PlayField::onRes(float) {
    setTimeScale(1.0f);
    if (!ship) {
        return;
    }
    ship->res();
    scheduleAutofire(0.0f);
    Ship* respawned = ship;
    // The ship fires again at once, but activate, which restores its contact mask, waits for the
    // end of the two-second blink. The action runs on the ship itself, the node whose pointer it
    // captured.
    ship->runAction(engine::Sequence::create(
        engine::Blink::create(2.0f, 20), engine::CallFunc::create([respawned] { respawned->activate(); })));
}

// --- turbo ---------------------------------------------------------------------------------------

void PlayField::turbo() {
    setTimeScale(2.0f);
    if (comboLabel) {
        comboLabel->setVisible(true);
    }
    // A turbo picked up during another replaces it: the old count and end timer are taken back and
    // then set again. The count goes 1, 0, 1, and the ten seconds start over.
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

void PlayField::showTurboCombo() {
    comboCount += 1;
    if (!comboLabel) {
        return;
    }
    // An earlier pop or the fade at a turbo's end may have left other values, so each hit starts
    // afresh, large and transparent, and shrinks into place.
    comboLabel->setOpacity(0);
    comboLabel->setScale(4.0f);
    comboLabel->setString(std::to_string(comboCount) + " HIT");
    comboLabel->runAction(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.5f, 2.0f)));
}

void PlayField::onTurboEnd(float) {
    turboCount -= 1;
    if (turboCount != 0) {
        return;
    }
    // The hook sees turboCount at 0 and comboCount still intact; showRating clears the latter.
    onTurboOver();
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

void PlayField::showRating() {
    if (comboLabel) {
        comboLabel->setVisible(false);
    }
    // The word is taken before the count is cleared, and the count is cleared before the early
    // returns, so the next turbo starts from 0 in either case.
    const std::string word = comboRating(comboCount);
    comboCount = 0;
    if (word.empty()) {
        return;
    }
    playSoundEffect("sounds/combo.wav");
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(word);
    if (!label) {
        return;
    }
    label->setScale(0.0f);
    label->setOpacity(0);
    label->setColor({57, 255, 20});
    label->setAnchorPoint({0.5f, 0.5f});
    label->setNormalizedPosition({0.5f, 0.7f});
    addChild(label, comboZ);
    label->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.2f, 3.0f)),
        engine::Blink::create(1.0f, 10), engine::FadeOut::create(0.2f), engine::RemoveSelf::create(true)));
}

// --- screen shake --------------------------------------------------------------------------------

void PlayField::startShake() {
    // A hit or turbo during a running shake neither restarts nor lengthens it.
    if (!isScheduled("onShakeScreen")) {
        schedule([this](float dt) { onShakeScreen(dt); }, "onShakeScreen", 0.0f,
                 engine::Scheduler::repeatForever, 0.0f);
    }
}

void PlayField::onShakeScreen(float dt) {
    float& elapsed = shakeElapsed;
    // Each step draws one number from the shared generator, so the number of steps affects what
    // its later users receive.
    const uint32_t u = engine::Random::shared().next();
    const float r = -1000.0f + 2000.0f * static_cast<float>(static_cast<double>(u) * (1.0 / 4294967296.0));
    elapsed += dt;
    const float p = elapsed;
    // Strength holds at 2 for the first half second, then falls evenly to 0 at one second; at 0.75
    // s it is 2 * (1 - 0.5) = 1.
    const float m = 2.0f * (1.0f - std::clamp(2.0f * p - 1.0f, 0.0f, 1.0f));
    const int n = static_cast<int>(3.0f * p + r);
    const float x = m * (2.0f * noise(n, 0) - 1.0f);
    const float y = m * (2.0f * noise(0, n) - 1.0f);
    setPosition(x, y);
    if (elapsed >= 1.0f) {
        // Cleared so that the next shake begins at full strength.
        elapsed = 0.0f;
        unschedule("onShakeScreen");
        setPosition(0.0f, 0.0f);
    }
}

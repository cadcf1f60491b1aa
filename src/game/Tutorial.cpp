#include "src/game/Tutorial.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/audio/Audio.h"
#include "engine/base/Create.h"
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
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "schema/levels_generated.h"
#include "src/data/SoundModule.h"
#include "src/game/Bomb.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameScene.h"
#include "src/game/Missile.h"
#include "src/game/Ship.h"
#include "src/scenes/MenuLayer.h"
#include "src/scenes/SceneRecipes.h"

#include <algorithm>
#include <cmath>

using namespace gametables;
namespace fbs = zelnarok::fbs;

namespace {

constexpr float firstShotSeconds = 1.0f;
constexpr float turboSeconds = 10.0f;
constexpr float turboGalaxySpeed = 600.0f;
constexpr float normalGalaxySpeed = 400.0f;
constexpr float respawnSeconds = 1.0f;
constexpr float hintBlinkSeconds = 5.0f;
constexpr int hintBlinks = 10;

void setTimeScale(float scale) {
    engine::Director::getInstance()->getScheduler()->setTimeScale(scale);
}

void effect(const char* path) {
    SoundModule::playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

bool shipInTurbo(const Ship* ship) {
    return ship && ship->turboEffect != nullptr;
}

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

/// One row of the script: the fields that differ between its groups.
struct Step {
    float wait;
    fbs::ActionType type;
    int8_t breakable;
    fbs::BonusType bonus;
    fbs::ColorType color;
    float duration;
    float fromX, fromY, toX, toY;
};

constexpr auto wait = fbs::ActionType::Wait;
constexpr auto drop = fbs::ActionType::DropRandom;
constexpr auto line = fbs::ActionType::Line;
constexpr auto meteoroid = static_cast<int8_t>(fbs::BreakableType::Meteoroid);
constexpr auto asteroid = static_cast<int8_t>(fbs::BreakableType::Asteroid);
constexpr auto comet = static_cast<int8_t>(fbs::BreakableType::Comet);
constexpr auto none = Tutorial::noBreakable;
constexpr auto noBonus = fbs::BonusType::None;
constexpr auto noColor = fbs::ColorType::None;
constexpr auto white = fbs::ColorType::White;
constexpr auto rainbow = fbs::ColorType::Rainbow;
constexpr auto orange = fbs::ColorType::Orange;

flatbuffers::Offset<fbs::Action> buildAction(flatbuffers::FlatBufferBuilder& builder, const Step& step) {
    return fbs::CreateAction(builder, step.wait, step.type, /*start_delay*/ 0.0f, /*angle_from*/ 0.0f,
                             /*angle_to*/ 0.0f, /*keep_radius*/ true, /*radius*/ 1.0f, step.duration,
                             step.fromX, step.fromY, step.toX, step.toY, /*amplitude*/ 0.3f,
                             static_cast<fbs::BreakableType>(step.breakable), /*health*/ 1, step.bonus,
                             step.color, /*aim*/ false, /*fire_interval*/ 0.0f, /*variable*/ 0, /*value*/ 0,
                             /*count*/ 0, /*skip*/ 0);
}

} // namespace

engine::Scene* Tutorial::createScene(WeaponType weapon) {
    engine::Scene* scene = engine::Scene::create();
    if (!scene) {
        return nullptr;
    }
    if (engine::PhysicsWorld* world = engine::PhysicsWorld::attachTo(scene)) {
        world->setGravity({0.0f, 0.0f});
    }
    Tutorial* layer = Tutorial::create(weapon);
    if (!layer) {
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

Tutorial* Tutorial::create(WeaponType weapon) {
    return engine::createObject<Tutorial>(weapon);
}

std::vector<uint8_t> Tutorial::build_timeline() {
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<fbs::Action>> actions;
    const auto add = [&](int repeats, const Step& step) {
        for (int i = 0; i < repeats; ++i) {
            actions.push_back(buildAction(builder, step));
        }
    };
    add(1, {2.0f, wait, none, noBonus, noColor, 3.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    add(10, {0.5f, drop, meteoroid, noBonus, white, 3.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    add(1, {3.0f, drop, meteoroid, fbs::BonusType::Turbo, rainbow, 3.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    add(1, {2.0f, wait, none, noBonus, noColor, 3.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    add(30, {0.3f, drop, asteroid, noBonus, white, 2.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    add(1, {4.0f, line, meteoroid, fbs::BonusType::Star, rainbow, 3.0f, 0.1f, 1.1f, 0.1f, -0.1f});
    for (const float x : {0.3f, 0.5f, 0.7f, 0.9f}) {
        add(1, {0.0f, line, meteoroid, fbs::BonusType::Star, rainbow, 3.0f, x, 1.1f, x, -0.1f});
    }
    add(1, {4.0f, drop, meteoroid, fbs::BonusType::Shield, rainbow, 3.0f, 0.9f, 1.1f, 0.9f, -0.1f});
    add(1, {4.0f, wait, none, noBonus, noColor, 3.0f, 0.9f, 1.1f, 0.9f, -0.1f});
    add(5, {0.4f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
    for (int pair = 0; pair < 10; ++pair) {
        add(1, {0.4f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
        add(1, {0.0f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
    }
    add(1, {5.0f, wait, none, noBonus, noColor, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});

    const auto vector = builder.CreateVector(actions);
    builder.Finish(fbs::CreateTimeline(builder, vector, /*end_index*/ 0, /*boss_level*/ false));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

const fbs::Timeline* Tutorial::getTimeline() const {
    if (practiceTimeline.empty()) {
        return nullptr;
    }
    return flatbuffers::GetRoot<fbs::Timeline>(practiceTimeline.data());
}

bool Tutorial::init(WeaponType weapon) {
    turboCount = 0;
    comboCount = 0;
    setTimeScale(1.0f);
    engine::Director* director = engine::Director::getInstance();
    visibleSize = director->getVisibleSize();
    visibleOrigin = director->getVisibleOrigin();
    minShipX = visibleSize.width * 0.05f;
    maxShipX = visibleSize.width * 0.95f;

    if (!engine::Layer::init()) {
        return false;
    }
    galaxy = SceneRecipes::createGalaxyBackground();
    if (galaxy) {
        addChild(galaxy, 0);
    }
    newGame(weapon);
    SoundModule::playMusic("sounds/soundtrack.wav", true);

    practiceLabel = SceneRecipes::createBitmapLabel("PRACTICE MODE");
    if (practiceLabel) {
        practiceLabel->setTag(tagPracticeLabel);
        practiceLabel->setScale(1.5f);
        practiceLabel->setAnchorPoint({0.5f, 0.5f});
        practiceLabel->setNormalizedPosition({0.5f, 0.9f});
        addChild(practiceLabel, 0);
    }
    swipeHintLabel = SceneRecipes::createBitmapLabel("SWIPE TO MOVE");
    if (swipeHintLabel) {
        swipeHintLabel->setTag(tagSwipeHint);
        swipeHintLabel->setScale(1.5f);
        swipeHintLabel->setAnchorPoint({0.5f, 0.5f});
        swipeHintLabel->setNormalizedPosition({0.5f, 0.5f});
        addChild(swipeHintLabel, 0);
        // The label removes itself; the member lets go of it first.
        swipeHintLabel->runAction(engine::Sequence::create(
            engine::Blink::create(hintBlinkSeconds, hintBlinks), engine::FadeOut::create(0.2f),
            engine::CallFunc::create([this] { swipeHintLabel = nullptr; }),
            engine::RemoveSelf::create(true)));
    }

    practiceTimeline = build_timeline();
    actionIndex = 0;
    const fbs::Timeline* timeline = getTimeline();
    const auto* actions = timeline ? timeline->actions() : nullptr;
    runDelayThenAction(actions && actions->size() > 0 ? actions->Get(0)->wait() : 0.0f);
    return true;
}

void Tutorial::newGame(WeaponType weapon) {
    comboLabel = SceneRecipes::createBitmapLabel("");
    if (comboLabel) {
        comboLabel->setScale(2.0f);
        comboLabel->setVisible(false);
        comboLabel->setColor({126, 249, 255});
        comboLabel->setAnchorPoint({0.5f, 0.5f});
        comboLabel->setNormalizedPosition({0.5f, 0.7f});
        addChild(comboLabel, 0);
    }
    createHitZone();
    createEndZone();

    const int swipe = engine::Settings::getInstance()->getIntegerForKey("swipe", 0);
    swipeSpeed =
        swipeSpeeds[static_cast<size_t>(std::clamp(swipe, 0, static_cast<int>(swipeSpeeds.size()) - 1))];

    ship = Ship::create(weapon);
    if (ship) {
        addChild(ship, 5);
    }
    const auto weaponIndex = static_cast<size_t>(ship ? ship->weapon : weapon);
    fireInterval = fireIntervals[weaponIndex < fireIntervals.size() ? weaponIndex : 0];
    scheduleAutofire(firstShotSeconds);

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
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
                                                steerShip(
                                                    *static_cast<const engine::Vec2*>(e->getUserData()));
                                            }),
        this);

    auto* contact = engine::EventListenerPhysicsContact::create();
    contact->onContactBegin = [this](engine::PhysicsContact& c) { return onContactBegin(c); };
    dispatcher->addEventListenerWithSceneGraphPriority(contact, this);

    setOnExitCallback([] { engine::Audio::getInstance()->stopBackgroundMusic(); });
}

void Tutorial::scheduleAutofire(float firstDelay) {
    schedule([this](float dt) { autofire(dt); }, "autofire", fireInterval, engine::Scheduler::repeatForever,
             firstDelay);
}

void Tutorial::createHitZone() {
    engine::Node* frame = engine::Node::create();
    frame->setPhysicsBody(makeFrameBody(engine::PhysicsBody::createEdgeBox(visibleSize, frameMaterial, 1.0f),
                                        categoryFrame, categoryMissile));
    frame->setTag(tagHitZone);
    frame->setPosition(visibleOrigin + engine::Vec2{visibleSize.width / 2.0f, visibleSize.height / 2.0f});
    addChild(frame, 0);
}

void Tutorial::createEndZone() {
    engine::Node* edge = engine::Node::create();
    const float w = visibleSize.width;
    edge->setPhysicsBody(
        makeFrameBody(engine::PhysicsBody::createEdgeSegment({-w, 0.0f}, {w, 0.0f}, frameMaterial, 1.0f),
                      categoryBottom, categoryBonus));
    edge->setTag(tagEndZone);
    edge->setPosition(visibleOrigin.x + w / 2.0f, visibleOrigin.y);
    addChild(edge, 0);
}

void Tutorial::steerShip(const engine::Vec2& delta) {
    if (!ship) {
        return;
    }
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    float step = length * swipeSpeed * visibleSize.width;
    if (delta.x < 0.0f) {
        step = -step;
    }
    const float x = std::clamp(ship->getPositionX() + step, minShipX, maxShipX);
    ship->setPosition(x, ship->getPositionY());
}

void Tutorial::autofire(float) {
    if (ship) {
        ship->fire();
    }
    effect("sounds/hit.wav");
}

// --- playback ------------------------------------------------------------------------------------

void Tutorial::runDelayThenAction(float seconds) {
    auto* step = engine::Sequence::create(engine::DelayTime::create(seconds),
                                          engine::CallFunc::create([this] { onAction(); }));
    step->setTag(tagPlayback);
    runAction(step);
}

void Tutorial::onAction() {
    const fbs::Timeline* timeline = getTimeline();
    const auto* actions = timeline ? timeline->actions() : nullptr;
    const int count = actions ? static_cast<int>(actions->size()) : 0;
    for (;;) {
        if (actionIndex >= 0 && actionIndex < count) {
            populateUfo(actions->Get(static_cast<flatbuffers::uoffset_t>(actionIndex)));
        }
        ++actionIndex;
        if (actionIndex >= count) {
            break;
        }
        const float w = actions->Get(static_cast<flatbuffers::uoffset_t>(actionIndex))->wait();
        if (w != 0.0f) {
            runDelayThenAction(w);
            return;
        }
    }
    turbo();
    engine::Audio::getInstance()->stopBackgroundMusic();
    showCompleted();
    runAction(engine::Sequence::create(engine::DelayTime::create(overSeconds),
                                       engine::CallFunc::create([this] { onOver(); })));
}

void Tutorial::populateUfo(const fbs::Action* action) {
    if (!action || action->type() == fbs::ActionType::Wait) {
        return;
    }
    Breakable* breakable =
        Breakable::create(action->breakable(), action->health(), action->bonus(), ship, action->color());
    if (!breakable) {
        return;
    }
    addChild(breakable, 1);
    breakable->startAction(action);
}

void Tutorial::showCompleted() {
    SoundModule::playMusic("sounds/level_complete.wav", false);
    if (practiceLabel) {
        practiceLabel->setVisible(false);
    }
    if (engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("PRACTICE COMPLETED")) {
        label->setTag(tagCompletedLabel);
        label->setScale(2.0f);
        label->setAnchorPoint({0.5f, 0.5f});
        label->setNormalizedPosition({0.5f, 0.75f});
        addChild(label, 1);
        label->runAction(engine::RepeatForever::create(engine::Blink::create(1.0f, 3)));
    }
}

void Tutorial::onOver() {
    setTimeScale(1.0f);
    if (engine::Scene* next = MenuLayer::createScene()) {
        engine::Director::getInstance()->replaceScene(next, overFadeSeconds);
    }
}

// --- contacts ------------------------------------------------------------------------------------

bool Tutorial::onContactBegin(engine::PhysicsContact& contact) {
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
            damageUfo(dynamic_cast<Breakable*>(b.get()), 1);
        }
    } else if (tb == tagBomb) {
        if (ta == tagBreakable) {
            damageUfo(dynamic_cast<Breakable*>(a.get()), 1);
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
            const bool destroyed = damageUfo(breakable, 100000);
            if (turboCount != 0 && destroyed) {
                showTurboCombo();
            }
        } else {
            hitShip();
        }
    }
    return true;
}

void Tutorial::missileHit(engine::Node* missileNode, engine::Node* other) {
    auto* missile = dynamic_cast<Missile*>(missileNode);
    const int otherTag = other->getTag();
    if (otherTag == tagBreakable) {
        damageUfo(dynamic_cast<Breakable*>(other), 1);
        if (missile && missile->weapon == WeaponType::Tank) {
            explodeBomb(missile->getPosition());
        }
    }
    if (missile && missile->weapon == WeaponType::Boomerang) {
        if (otherTag == tagHitZone) {
            missile->follow(ship);
        } else if (otherTag == tagShip) {
            missile->removeFromParent(true);
        }
        return;
    }
    missileNode->removeFromParent(true);
}

bool Tutorial::damageUfo(Breakable* breakable, int amount) {
    if (!breakable) {
        return false;
    }
    engine::RefPtr<Breakable> keep = breakable;
    if (!breakable->damage(amount)) {
        return false;
    }
    effect("sounds/explode.wav");
    return true;
}

void Tutorial::hitBonus(Bonus* bonus, engine::Node*) {
    if (!bonus) {
        return;
    }
    switch (bonus->type) {
    case BonusType::Star:
    case BonusType::Points500:
        effect("sounds/coin.wav");
        break;
    case BonusType::Turbo:
        effect("sounds/turbo.wav");
        turbo();
        break;
    case BonusType::Shield:
        effect("sounds/shield.wav");
        if (ship) {
            ship->addShield();
        }
        break;
    default:
        break;
    }
}

void Tutorial::explodeBomb(const engine::Vec2& position) {
    if (Bomb* bomb = Bomb::create()) {
        addChild(bomb, 0);
        bomb->explode(position);
    }
}

void Tutorial::hitShip() {
    if (!ship) {
        return;
    }
    if (ship->shielded) {
        ship->removeShield();
        return;
    }
    setTimeScale(0.5f);
    unschedule("autofire");
    ship->explode();
    effect("sounds/boom.wav");
    startShake();
    scheduleOnce([this](float dt) { onRes(dt); }, "onRes", respawnSeconds);
}

void Tutorial::onRes(float) {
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

// --- turbo ---------------------------------------------------------------------------------------

void Tutorial::turbo() {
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

void Tutorial::showTurboCombo() {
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

void Tutorial::onTurboEnd(float) {
    turboCount -= 1;
    if (turboCount != 0) {
        return;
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

void Tutorial::showRating() {
    if (comboLabel) {
        comboLabel->setVisible(false);
    }
    const std::string word = GameScene::comboRating(comboCount);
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
    addChild(label, 0);
    label->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.2f, 3.0f)),
        engine::Blink::create(1.0f, 10), engine::FadeOut::create(0.2f), engine::RemoveSelf::create(true)));
}

// --- screen shake --------------------------------------------------------------------------------

void Tutorial::startShake() {
    if (!isScheduled("onShakeScreen")) {
        schedule([this](float dt) { onShakeScreen(dt); }, "onShakeScreen", 0.0f,
                 engine::Scheduler::repeatForever, 0.0f);
    }
}

void Tutorial::onShakeScreen(float dt) {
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

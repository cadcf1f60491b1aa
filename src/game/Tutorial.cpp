/*
 * Plays a fixed practice run from a script it writes itself. init builds the script as a
 * FlatBuffers timeline in memory and starts the first delay; onAction spawns what is due and sets
 * the next delay until the script runs out, then starts a closing turbo, and onOver leaves for the
 * menu. Contacts come through the inherited rules, which call hitUfo and hitShip here; a hit on
 * the ship costs no more than a respawn. askSkip halts the run for a question, and its resume has
 * to undo each pause it made.
 */
#include "src/game/Tutorial.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/audio/Audio.h"
#include "engine/base/Create.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "schema/levels_generated.h"
#include "engine/ui/Dialog.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/SoundModule.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameSupport.h"
#include "src/game/Ship.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"

#include <algorithm>
#include <cmath>

using namespace gametables;
namespace fbs = zelnarok::fbs;

namespace {

constexpr float firstShotSeconds = 1.0f;
constexpr float respawnSeconds = 1.0f;
constexpr float hintBlinkSeconds = 5.0f;
constexpr int hintBlinks = 10;

/// One row of the script: the fields that differ between its groups.
struct Step {
    // Seconds before this row acts, counted from the row before; 0 makes both act together.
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

// CreateAction takes its fields by position, so the order here has to follow the schema. The
// arguments named in comments are the same for every row.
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
    return SceneRecipes::sceneWithWorld(create(weapon));
}

Tutorial* Tutorial::create(WeaponType weapon) {
    return engine::createObject<Tutorial>(weapon);
}

// The waits add up to 44 seconds: the turbo carrier comes at 10 s, the asteroids from 12.3 to 21
// s, the stars at 25 s, the shield at 29 s and the comets from 33.4 to 39 s.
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
    // A wait of 0 joins these to the row above, so five star carriers at x 0.1, 0.3, 0.5, 0.7 and
    // 0.9 start in one pass of onAction.
    for (const float x : {0.3f, 0.5f, 0.7f, 0.9f}) {
        add(1, {0.0f, line, meteoroid, fbs::BonusType::Star, rainbow, 3.0f, x, 1.1f, x, -0.1f});
    }
    add(1, {4.0f, drop, meteoroid, fbs::BonusType::Shield, rainbow, 3.0f, 0.9f, 1.1f, 0.9f, -0.1f});
    add(1, {4.0f, wait, none, noBonus, noColor, 3.0f, 0.9f, 1.1f, 0.9f, -0.1f});
    add(5, {0.4f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
    for (int pair = 0; pair < 10; ++pair) {
        add(1, {0.4f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
        // No wait, so this comet starts together with the one before it.
        add(1, {0.0f, drop, comet, noBonus, orange, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});
    }
    // Spawns nothing; it leaves five seconds after the last comets before the ending.
    add(1, {5.0f, wait, none, noBonus, noColor, 1.5f, 0.9f, 1.0f, 0.9f, -0.5f});

    // FlatBuffers are built from the inside out: the actions are finished before the vector that
    // refers to them, and the vector before the timeline.
    const auto vector = builder.CreateVector(actions);
    builder.Finish(fbs::CreateTimeline(builder, vector, /*end_index*/ 0, /*boss_level*/ false));
    // The bytes are copied out because the builder's buffer ends with this method.
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// The result points into practiceTimeline and holds only while that vector is left unchanged.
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
    // Has to come before newGame, whose zones use the measured size.
    measureField();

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
    // onAction only reads the wait of the row after the current one, so the first wait, 2 s, is
    // started here.
    runDelayThenAction(actions && actions->size() > 0 ? actions->Get(0)->wait() : 0.0f);
    SceneRecipes::onBackKey(this, [this] { askSkip(); });
    // Taken away from the practice (a hidden page, a lost focus): its question waits on return.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create(SceneRecipes::eventInterrupted,
                                            [this](engine::EventCustom* e) {
                                                // A sender that passes a bool learns from it that
                                                // this call opened the question; if one was already
                                                // open, the bool stays as it was.
                                                if (askSkip() && e->getUserData()) {
                                                    *static_cast<bool*>(e->getUserData()) = true;
                                                }
                                            }),
        this);
    return true;
}

void Tutorial::newGame(WeaponType weapon) {
    createComboLabel(0);
    createHitZone();
    createEndZone();

    const int swipe = engine::Settings::getInstance()->getIntegerForKey("swipe", 0, 0, 2);
    swipeSpeed =
        swipeSpeeds[static_cast<size_t>(std::clamp(swipe, 0, static_cast<int>(swipeSpeeds.size()) - 1))];

    addShip(weapon);
    startAutofire(weapon, firstShotSeconds);
    listenToPlay();

    // Stops the music however the scene is left, completed or skipped.
    setOnExitCallback([] { engine::Audio::getInstance()->stopBackgroundMusic(); });
}

// --- playback ------------------------------------------------------------------------------------

void Tutorial::runDelayThenAction(float seconds) {
    // The wait is an action of the layer, so the layer's pause in askSkip holds it too.
    auto* step = engine::Sequence::create(engine::DelayTime::create(seconds),
                                          engine::CallFunc::create([this] { onAction(); }));
    step->setTag(tagPlayback);
    runAction(step);
}

// Acts on the current row, goes on through the rows whose wait is 0 and stops at the first real
// wait. At index 43 it spawns a star carrier, continues through 44 to 47, then waits 4 s for the
// shield row at 48. Without a timeline the count is 0, nothing spawns and the ending follows
// directly.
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
    // A breakable that cannot be made is left out, and the script goes on.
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

bool Tutorial::askSkip() {
    // One question at a time; the flag falls again only in goOn. A true result means that this
    // call opened the question.
    if (practicePaused) {
        return false;
    }
    // Everything of the run stands still: the script, the enemies, the ship, its shots and steering.
    practicePaused = true;
    engine::Audio::getInstance()->pauseBackgroundMusic();
    pause();
    // The loop reaches direct children only, so pauseShip is needed as well for the shield images
    // and turbo effect that belong to the ship.
    for (engine::Node* child : getChildren()) {
        child->pause();
    }
    if (ship) {
        ship->pauseShip();
    }
    engine::Scene* scene = getScene();
    // The physics world is halted separately, or bodies could go on moving and touching behind the
    // question.
    if (engine::PhysicsWorld* world = scene ? engine::PhysicsWorld::of(scene) : nullptr) {
        world->setStepping(false);
    }
    const LocalizedStrings* strings = LocalizedStrings::getInstance();
    // Undoes the steps above, so a pause added there needs its counterpart here. It serves both as
    // the answer no and as the way back when no dialog opens.
    auto goOn = [this] {
        practicePaused = false;
        resume();
        for (engine::Node* child : getChildren()) {
            child->resume();
        }
        if (ship) {
            ship->resumeShip();
        }
        engine::Scene* scene = getScene();
        if (engine::PhysicsWorld* world = scene ? engine::PhysicsWorld::of(scene) : nullptr) {
            world->setStepping(true);
        }
        engine::Audio::getInstance()->resumeBackgroundMusic();
    };
    // Drawn as the game's own panels: the plain text frame around, the buttons' frame on the answers.
    const engine::ui::Dialog::Look look{SceneRecipes::panelFrame, SceneRecipes::panelFrame};
    // Without a dialog the run would stay frozen with nothing to answer, so it resumes at once and
    // false tells the caller that nothing was asked.
    if (!engine::ui::Dialog::ask(skipDialogName, strings->get("skip_practice"), {}, strings->get("skip_practice_yes"),
                                 strings->get("skip_practice_no"), [this] { onOver(); }, goOn, look)) {
        goOn();
        return false;
    }
    return true;
}

void Tutorial::onOver() {
    // The closing turbo or a hit may have changed the speed, which should not carry over into the
    // menu.
    setTimeScale(1.0f);
    Routes::go(Routes::make(Routes::installed().menu), overFadeSeconds);
}

// --- contacts ------------------------------------------------------------------------------------

bool Tutorial::hitUfo(Breakable* breakable, int damage) {
    if (!breakable) {
        return false;
    }
    // Keeps the breakable alive through the call, in case the damage takes it out of the scene.
    engine::RefPtr<Breakable> keep = breakable;
    // A ramming ship passes -1, which becomes 100000. The result is true only for the hit that
    // destroys, and that is what onContactBegin counts towards the turbo combo.
    if (!breakable->damage(damage < 0 ? 100000 : damage)) {
        return false;
    }
    playSoundEffect("sounds/explode.wav");
    return true;
}

void Tutorial::hitShip() {
    // False means that the shield took the hit or there is no ship, so no respawn is due.
    if (!shipTakesHit()) {
        return;
    }
    playSoundEffect("sounds/boom.wav");
    startShake();
    // onRes ends the slow motion begun by shipTakesHit and brings back ship and autofire. The
    // script plays on meanwhile.
    scheduleOnce([this](float dt) { onRes(dt); }, "onRes", respawnSeconds);
}

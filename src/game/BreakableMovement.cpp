/*
 * Moves breakables and fires their shots, mostly by queuing engine actions and named timers.
 * startAction() is the entry, at once or after delayAction()'s blinking: it enables the body,
 * schedules the firing and picks one movement. Line, drop, wave and circle movements end by
 * removing the breakable, while following and the boss's zigzag have no end of their own. The
 * boss's attacks release further breakables through spawn() and start them with moveTo(), without
 * startAction(). hammer_attack() suspends the zigzag and the drops, and finishHammer() resumes
 * both, so the action tag and timer key they share must stay the same.
 */
#include "src/game/Breakable.h"

// Movements, firing and the boss's attacks; creation, damage and destruction are in Breakable.cpp.

#include "engine/actions/ActionFloat.h"
#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateBy.h"
#include "engine/actions/RotateTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/app/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "src/game/GameSupport.h"
#include "src/game/MissileUfo.h"
#include "src/game/Movement.h"
#include "src/game/Ship.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace gametables;
using zelnarok::fbs::ActionType;

namespace {

constexpr float startFadeSeconds = 0.5f;
// Level angles are in degrees and std::cos takes radians: 180 becomes pi.
constexpr float degreesToRadians = std::numbers::pi_v<float> / 180.0f;

float uniform() {
    return engine::Random::shared().nextFloat();
}

float randomSpin() {
    // Maps a draw to a turn in either direction: 0.5 gives no spin, 0.75 gives 900 degrees, or two
    // and a half turns, over the whole movement.
    return (2.0f * uniform() - 1.0f) * 1800.0f;
}

} // namespace

// --- movement ------------------------------------------------------------------------------------

void Breakable::scheduleStep(void (Breakable::*step)(float), const char* key, float interval, unsigned repeat,
                             float delay) {
    // The key names the timer; hammer_attack() needs it to stop the drops by name.
    schedule([this, step](float dt) { (this->*step)(dt); }, key, interval, repeat, delay);
}

void Breakable::startAction(const zelnarok::fbs::Action* action) {
    if (!action) {
        return;
    }
    if (engine::PhysicsBody* body = getBody()) {
        body->setEnabled(true);
    }

    float interval = action->fire_interval();
    // An interval of zero or less means no firing at all, and for the boss none of its four
    // attacks.
    if (interval > 0.0f) {
        switch (type) {
        case BreakableType::Ufo1:
        case BreakableType::EnemyShip:
            scheduleStep(&Breakable::fire_straight, "fire_straight", interval);
            break;
        case BreakableType::Boss:
            // For the boss the action's interval only switches the attacks on. Their timing comes
            // from the constants here and from the current phase.
            scheduleStep(&Breakable::shield_random, "shield_random", 10.0f);
            scheduleStep(&Breakable::comet_attack, "comet_attack", 2.0f);
            scheduleStep(&Breakable::fire_straight_ufo, "fire_straight_ufo",
                         bossPhase(phase).dropIntervalSeconds);
            scheduleStep(&Breakable::hammer_attack, "hammer_attack", 2.0f + 3.0f * uniform(), 1);
            break;
        default:
            scheduleStep(&Breakable::fire, "fire", interval);
            break;
        }
    }

    movement::Frame frame = visibleFrame();
    float w = frame.size.width;
    float h = frame.size.height;
    engine::Vec2 origin = frame.origin;
    auto visible = [&](float fx, float fy) { return movement::visiblePoint(frame, fx, fy); };
    // Without a ship this is the breakable's own position, so DropOnShip then falls in the
    // breakable's own column.
    engine::Vec2 shipAt = ship ? ship->getPosition() : getPosition();

    switch (action->type()) {
    case ActionType::Circle:
        // The radius is given as a share of the visible width: 0.25 on a width of 400 is 100
        // points.
        moveCircular(action->duration(), action->angle_from(), action->angle_to(), w * action->radius(),
                     action->keep_radius(), action->from_x(), action->from_y(), action->to_x(),
                     action->to_y());
        break;
    case ActionType::WaveHorizontal:
        // Only x travels, so from_y is passed for both ends; angle_to is how many degrees of the
        // wave are swept. WaveVertical mirrors this with from_x.
        moveWave(action->duration(), action->from_x(), action->to_x(), action->from_y(), action->from_y(),
                 action->amplitude(), action->angle_to(), true);
        break;
    case ActionType::WaveVertical:
        moveWave(action->duration(), action->from_x(), action->from_x(), action->from_y(), action->to_y(),
                 action->amplitude(), action->angle_to(), false);
        break;
    case ActionType::Line: {
        setPosition(visible(action->from_x(), action->from_y()));
        // Aiming needs a ship; without one the action's own end point is used.
        engine::Vec2 target = action->aim() && ship
                                  ? movement::aimedTarget(frame, action->from_x(), action->from_y(), shipAt)
                                  : visible(action->to_x(), action->to_y());
        moveTo(action->duration(), target, startFadeSeconds);
        break;
    }
    case ActionType::DropRandom: {
        // Keeps the column between 0.1 and 0.9 of the width, so a draw of 0.5 gives the middle.
        // The unaimed target reuses r, which makes the fall vertical.
        float r = 0.1f + 0.8f * uniform();
        setPosition({origin.x + w * r, origin.y + h * action->from_y()});
        engine::Vec2 target = action->aim() && ship
                                  ? movement::aimedTarget(frame, action->from_x(), action->from_y(), shipAt)
                                  : engine::Vec2{origin.x + w * r, origin.y + h * action->to_y()};
        moveTo(action->duration(), target, startFadeSeconds);
        break;
    }
    case ActionType::CrossRandom: {
        // Two separate draws make the path slant: 0.2 and 0.7 cross half the width on the way.
        float u1 = uniform();
        float u2 = uniform();
        setPosition({origin.x + w * u1, origin.y + h * action->from_y()});
        moveTo(action->duration(), {origin.x + w * u2, origin.y + h * action->to_y()}, startFadeSeconds);
        break;
    }
    case ActionType::DropOnShip:
        // The ship's x is read once, so the drop does not track a ship that moves away.
        setPosition({shipAt.x, origin.y + h * action->from_y()});
        moveTo(action->duration(), {shipAt.x, origin.y + h * action->to_y()}, startFadeSeconds);
        break;
    case ActionType::Follow:
        setPosition(visible(action->from_x(), action->from_y()));
        // The first step comes after 0.5 s and the next ones every 1.5 s, each heading for where
        // the ship is at that moment.
        scheduleStep(&Breakable::update_follow, "update_follow", 1.5f, engine::Scheduler::repeatForever,
                     0.5f);
        break;
    case ActionType::BossZigzag:
        setPosition(visible(action->from_x(), action->from_y()));
        zigzag_boss();
        break;
    default:
        break;
    }
}

void Breakable::delayAction(float delay, const zelnarok::fbs::Action* action) {
    if (!action) {
        return;
    }
    // Only the pointer is kept, so the level data behind `action` must outlive the delay.
    engine::CallFunc* start = engine::CallFunc::create([this, action] { startAction(action); });

    movement::Frame frame = visibleFrame();
    switch (action->type()) {
    case ActionType::Circle:
        posAtAngle(action->angle_from(), frame.size.width * action->radius(), action->from_x(),
                   action->from_y());
        break;
    case ActionType::WaveHorizontal:
        // The wave starts at phase 0, where the cosine is 1, so the breakable blinks a full
        // amplitude from its axis, where moveWave() will begin: from_y 0.5 with amplitude 0.1
        // gives 0.6.
        setNormalizedPosition({action->from_x(), action->from_y() + action->amplitude()});
        break;
    case ActionType::WaveVertical:
        setNormalizedPosition({action->from_x() + action->amplitude(), action->from_y()});
        break;
    case ActionType::Line:
    case ActionType::Follow:
    case ActionType::BossZigzag:
        setPosition(movement::visiblePoint(frame, action->from_x(), action->from_y()));
        break;
    // DropRandom, CrossRandom and DropOnShip choose their start only in startAction(), so there is
    // no place to set yet.
    default:
        break;
    }
    // init() left the sprite transparent, and blinking would not show. The body stays off until
    // startAction() runs.
    setOpacity(255);
    runAction(engine::Sequence::create(engine::Blink::create(delay, 60), start));
}

void Breakable::moveTo(float duration, const engine::Vec2& target, float fadeIn) {
    // The fade-in comes before the travel, not alongside it: a fade of 0.5 s and a duration of 2 s
    // reach the target after 2.5 s. Callers set the start position first, since the comet's trail
    // is placed from it here.
    engine::ActionInterval* move = engine::MoveTo::create(duration, target);
    engine::ActionInterval* travel = move;
    engine::ActionInterval* beforeTravel = nullptr;

    if (isRock()) {
        travel = engine::Spawn::create(move, engine::RotateBy::create(duration, randomSpin()));
    } else if (type == BreakableType::Spike) {
        // One full turn per second, whatever the duration: 3 s give 1080 degrees.
        travel = engine::Spawn::create(move, engine::RotateBy::create(duration, duration * 360.0f));
    } else if (type == BreakableType::Comet) {
        if (engine::Node* parent = getParent()) {
            if (engine::ParticleSystem* trail = makeParticles("particles_comet.plist")) {
                trail->setAnchorPoint({0.5f, 0.5f});
                trail->setPosition(getPosition());
                parent->addChild(trail, 2);
                // The trail hangs on the parent, so it does not spin with the comet. Its 0.5 s
                // delay matches the fade-in that startAction() and comet_attack() pass; a
                // different fade would pull the two apart. It runs a clone because `move` itself
                // belongs to the comet's sequence.
                trail->runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), move->clone(),
                                                          engine::RemoveSelf::create()));
            }
        }
        // As a step of its own after the fade-in, the sound plays when the comet starts to fall.
        beforeTravel = engine::CallFunc::create([] { playSoundEffect("sounds/comet.wav"); });
        travel = engine::Spawn::create(move, engine::RotateBy::create(duration, 1000.0f));
    }

    std::vector<engine::ActionInterval*> steps{engine::FadeIn::create(fadeIn)};
    if (beforeTravel) {
        steps.push_back(beforeTravel);
    }
    steps.push_back(travel);
    steps.push_back(engine::RemoveSelf::create());
    runAction(engine::Sequence::create(steps));
}

void Breakable::moveWave(float duration, float x0, float x1, float y0, float y1, float amplitude,
                         float phaseSweep, bool horizontal) {
    sway = 0.0f;
    // The phase tween stands before `travel` in the spawn below, so each frame's position uses
    // that frame's sway. With a horizontal wave at y0 0.5, amplitude 0.1 and a sweep of 360, the
    // halfway phase is 180 degrees, sway is -1 and y is 0.4.
    auto* phaseTween = engine::ActionFloat::create(
        duration, 0.0f, phaseSweep, [this](float degrees) { sway = std::cos(degrees * degreesToRadians); });
    auto* travel = engine::ActionFloat::create(duration, horizontal ? x0 : y0, horizontal ? x1 : y1,
                                               [this, horizontal, x0, y0, amplitude](float p) {
                                                   if (horizontal) {
                                                       setNormalizedPosition({p, y0 + sway * amplitude});
                                                   } else {
                                                       setNormalizedPosition({x0 + sway * amplitude, p});
                                                   }
                                               });
    runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(startFadeSeconds), phaseTween, travel),
        engine::RemoveSelf::create()));
}

void Breakable::moveCircular(float duration, float angleFrom, float angleTo, float radius, bool keepRadius,
                             float cxFrom, float cyFrom, float cxTo, float cyTo) {
    // The tweens below write these fields and posAtAngle() reads them, so one breakable can run
    // only one circle at a time.
    centreX = cxFrom;
    centreY = cyFrom;
    circleRadius = radius;

    std::vector<engine::ActionInterval*> together{engine::FadeIn::create(startFadeSeconds)};
    together.push_back(engine::ActionFloat::create(duration, cxFrom, cxTo, [this](float v) { centreX = v; }));
    together.push_back(engine::ActionFloat::create(duration, cyFrom, cyTo, [this](float v) { centreY = v; }));
    // Without keepRadius the path is a spiral that closes on the moving centre: a radius of 100 is
    // down to 50 halfway.
    if (!keepRadius) {
        together.push_back(
            engine::ActionFloat::create(duration, radius, 0.0f, [this](float v) { circleRadius = v; }));
    }
    // Last, so that the centre and radius of this frame are already updated.
    together.push_back(engine::ActionFloat::create(
        duration, angleFrom, angleTo, [this](float a) { posAtAngle(a, circleRadius, centreX, centreY); }));
    if (keepRadius && isRock()) {
        together.push_back(engine::RotateBy::create(duration, randomSpin()));
    }
    // The spawn lasts as long as its longest part, so the fade-out and removal begin only when the
    // circle is complete.
    runAction(engine::Sequence::create(engine::Spawn::create(together), engine::FadeOut::create(0.2f),
                                       engine::RemoveSelf::create()));
}

void Breakable::posAtAngle(float angle, float radius, float cx, float cy) {
    setPosition(movement::circlePoint(visibleFrame(), angle, radius, cx, cy));
}

// --- firing and attacks --------------------------------------------------------------------------

void Breakable::fire(float) {
    engine::Node* parent = getParent();
    if (!parent || !ship) {
        return;
    }
    engine::Vec2 own = getPosition();
    engine::Vec2 target = ship->getPosition();
    // Holds fire unless the breakable is well above the ship: were the margin 0.25 on a height of
    // 800, it would have to be at least 200 points higher.
    if (own.y < target.y + fireHeightMargin * visibleFrame().size.height) {
        return;
    }
    if (MissileUfo* shot = MissileUfo::create(type)) {
        shot->releasedBy = releasedBy;
        shot->shoot(own, target);
        parent->addChild(shot, 2);
    }
}

// Unlike fire(), this needs neither a ship nor a height above it, because the shot is not aimed.
void Breakable::fire_straight(float) {
    engine::Node* parent = getParent();
    if (!parent) {
        return;
    }
    if (MissileUfo* shot = MissileUfo::create(type)) {
        shot->releasedBy = releasedBy;
        shot->shoot_straight(getPosition());
        parent->addChild(shot, 2);
    }
}

void Breakable::fire_multi(float) {
    engine::Node* parent = getParent();
    if (!parent) {
        return;
    }
    // The shots fan out evenly, 30 degrees to either side of 90. damage() calls this directly for
    // kinds that burst, which works because the time step is not used.
    for (float angle : {90.0f, 120.0f, 60.0f}) {
        if (MissileUfo* shot = MissileUfo::create(type)) {
            shot->releasedBy = releasedBy;
            shot->shoot_multi(angle, getPosition());
            parent->addChild(shot, 2);
        }
    }
}

void Breakable::update_follow(float) {
    if (!ship) {
        return;
    }
    float shipX = ship->getPositionX();
    engine::Vec2 own = getPosition();
    float seconds = movement::followDuration(shipX, own.x, visibleFrame().size.width);
    // Only x changes: the target keeps the breakable's own height, so it slides under or over the
    // ship without closing in.
    runAction(engine::MoveTo::create(seconds, {shipX, own.y}));
}

void Breakable::zigzag_boss() {
    // The leg time is read once, so a phase reached later changes the swing only when this is
    // called again.
    float legSeconds = bossPhase(phase).zigzagLegSeconds;
    float y = getPositionY();
    float w = visibleFrame().size.width;
    // On a width of 400 the boss swings between x 360 and 40 at the height it has now. The first
    // leg takes the full leg time however short it is.
    engine::Action* swing = engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveTo::create(legSeconds, {0.9f * w, y}),
                                 engine::MoveTo::create(legSeconds, {0.1f * w, y})));
    swing->setTag(tagZigzag);
    runAction(swing);
}

Breakable* Breakable::spawn(BreakableType kind, unsigned char hitPoints, BonusType pickup, ColorType tint) {
    engine::Node* parent = getParent();
    if (!parent) {
        return nullptr;
    }
    // Null when the limit on live breakables is reached or the kind is unknown; callers then skip
    // their release.
    Breakable* spawned = Breakable::create(kind, hitPoints, pickup, ship, tint);
    if (!spawned) {
        return nullptr;
    }
    spawned->releasedBy = releasedBy;
    parent->addChild(spawned, 1);
    if (engine::PhysicsBody* body = spawned->getBody()) {
        // Spawned breakables are moved by moveTo() and skip startAction(), which would otherwise
        // enable the body.
        body->setEnabled(true);
    }
    return spawned;
}

void Breakable::shield_random(float) {
    engine::Size size = visibleFrame().size;
    float r = 0.1f + 0.8f * uniform();
    if (Breakable* carrier = spawn(BreakableType::Meteoroid, 1, BonusType::Shield, ColorType::Rainbow)) {
        // The carrier starts above the top edge and ends below the bottom one: on a height of 800
        // it falls from 880 to -80.
        carrier->setPosition({size.width * r, 1.1f * size.height});
        carrier->moveTo(4.0f, {size.width * r, -0.1f * size.height}, 0.5f);
    }
}

void Breakable::comet_attack(float) {
    if (!ship) {
        return;
    }
    engine::Size size = visibleFrame().size;
    float x = ship->getPositionX();
    // Zero hit points do no harm here, since damage() turns every hit on a comet away before it
    // looks at health.
    if (Breakable* comet = spawn(BreakableType::Comet, 0, BonusType::None, ColorType::Orange)) {
        comet->setPosition({x, size.height});
        // It falls one and a half visible heights in 1.5 s, in the column the ship was in at
        // release.
        comet->moveTo(1.5f, {x, -0.5f * size.height}, 0.5f);
    }
}

void Breakable::fire_straight_ufo(float) {
    const BossPhase& current = bossPhase(phase);
    engine::Size size = visibleFrame().size;
    engine::Vec2 own = getPosition();
    if (Breakable* ufo =
            spawn(BreakableType::Ufo3, current.droppedHealth, BonusType::None, current.droppedColor)) {
        // Starts at the boss's own place, written as a share of the visible size: x 100 on a width
        // of 400 is 0.25.
        ufo->setNormalizedPosition({own.x / size.width, own.y / size.height});
        ufo->moveTo(1.5f + uniform(), {own.x, own.y - size.height}, 0.1f);
    }
}

void Breakable::hammer_attack(float) {
    if (!getParent()) {
        return;
    }
    // Drops and zigzag must stop first; a running swing would fight the strike below over the
    // boss's position.
    unschedule("fire_straight_ufo");
    stopActionByTag(tagZigzag);

    engine::Vec2 own = getPosition();
    float shipY = ship ? ship->getPositionY() : own.y;
    // Six shakes of 0.05 s, the last one back upright, then 0.5 s to the ship's height as read now
    // and 0.5 s back: 1.3 s in all. Returning to `own` matters because zigzag_boss() swings at the
    // height it finds.
    runAction(engine::Sequence::create(
        engine::RotateTo::create(0.05f, 10.0f), engine::RotateTo::create(0.05f, -10.0f),
        engine::RotateTo::create(0.05f, 10.0f), engine::RotateTo::create(0.05f, -10.0f),
        engine::RotateTo::create(0.05f, 10.0f), engine::RotateTo::create(0.05f, 0.0f),
        engine::MoveTo::create(0.5f, {own.x, shipY}), engine::MoveTo::create(0.5f, own),
        engine::CallFunc::create([this] { finishHammer(); })));

    // Each strike draws the wait for the next one: a draw of 0.5 gives 3.5 s. The shortest wait, 2
    // s, leaves time for the 1.3 s strike to finish.
    scheduleStep(&Breakable::hammer_attack, "hammer_attack", 2.0f + 3.0f * uniform(), 1);
}

void Breakable::finishHammer() {
    zigzag_boss();
    // Reads the phase again, so damage taken since the last start shows in the new interval. The
    // random part adds up to 0.2 s.
    scheduleStep(&Breakable::fire_straight_ufo, "fire_straight_ufo",
                 bossPhase(phase).dropIntervalSeconds + 0.2f * uniform());
}

/*
 * Builds breakables from the kind table and takes them from their first hit to their removal.
 * create() gives one that is transparent with its body off, and the movement code wakes it.
 * damage() is the hub: a survivor gets a new tint, boss phase, life bar length and flash, while a
 * destroyed one runs its kind's ending and then explode(), which removes it through an action.
 * split() and fire_multi() add to the parent node, so they run while the breakable is still on the
 * stage.
 */
#include "src/game/Breakable.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "src/data/LevelLimits.h"

#include "engine/actions/Blink.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleBy.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/actions/TintTo.h"
#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/app/Director.h"
#include "engine/render/PixelTexture.h"
#include "src/game/Bonus.h"
#include "src/game/GameSupport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace gametables;

Breakable* Breakable::create(BreakableType kind, unsigned char health, BonusType bonus, Ship* ship,
                             ColorType color) {
    // A level asking for more at once gets no more: each one costs memory and a body to test.
    if (liveCount() >= levellimits::liveBreakables) {
        engine::ErrorLog::reportOnce("level playback: a breakable refused, " +
                                     std::to_string(levellimits::liveBreakables) + " are alive already");
        return nullptr;
    }
    // init() runs inside this call, before ship is assigned below, so init() must not rely on
    // ship.
    Breakable* breakable = engine::createObject<Breakable>(kind, health, bonus, color);
    if (breakable) {
        breakable->ship = ship;
    }
    return breakable;
}

Breakable::~Breakable() = default;

bool Breakable::init(BreakableType kind, unsigned char hitPoints, BonusType pickup, ColorType tint) {
    const BreakableInfo* info = breakableInfo(kind);
    if (!info || !engine::Sprite::init()) {
        return false;
    }
    initWithSpriteFrameName(info->image);
    type = kind;

    if (tint == ColorType::Rainbow) {
        rainbow();
    } else if (const engine::Color3B* fixed = fixedColor(static_cast<int>(tint))) {
        setColor(*fixed);
    }
    // None and values past the table keep the image's colours.

    bonus = pickup;
    color = tint;
    health = maxHealth = hitPoints;
    // The score is fixed here from the starting hit points: at 10 per hit, a breakable with 3 hit
    // points is worth 30.
    score = info->scorePerHit * hitPoints;
    phase = bossStartPhase;

    setTag(tagBreakable);
    setOpacity(0);

    setScale(info->scaleX, info->scaleY);
    setRotation(info->rotation);
    if (kind == BreakableType::Boss) {
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventGameBoss");
    }
    if (info->lifeBar) {
        addLifeBar();
    }

    engine::PhysicsBody* body = makeBody(info->bodyRadius, false, categoryBreakable, breakableContactMask);
    if (body) {
        // startAction() or spawn() switches the body on again.
        body->setEnabled(false);
    }
    setPhysicsBody(body);
    return true;
}

engine::PhysicsBody* Breakable::getBody() const {
    return bodyOf(this);
}

bool Breakable::isRock() const {
    return type == BreakableType::Meteoroid || type == BreakableType::Asteroid ||
           type == BreakableType::AsteroidXl;
}

// --- damage and destruction ----------------------------------------------------------------------

bool Breakable::damage(int amount) {
    // health <= 0 also covers a breakable already destroyed by an earlier hit of the same step: it
    // must not explode, split or score twice.
    if (type == BreakableType::Comet || health <= 0) {
        playSoundEffect("sounds/void.wav");
        return false;
    }
    // Health may go below zero: 2 points left and a hit of 5 give -3, which ends the breakable
    // just as 0 does.
    health -= amount;
    const BreakableInfo* info = breakableInfo(type);

    if (health <= 0) {
        switch (info->destruction) {
        case Destruction::BigExplosion:
            explode(260, 40.0f);
            // Returning here keeps the smaller blast after the switch from running as well.
            return true;
        case Destruction::Split:
            // An AsteroidXl breaks into Asteroids and every other kind with this ending into
            // Meteoroids, so no fragment is of the largest size.
            split(type == BreakableType::AsteroidXl ? BreakableType::Asteroid : BreakableType::Meteoroid);
            break;
        case Destruction::Burst:
            fire_multi(0.0f);
            break;
        case Destruction::Pickup:
        case Destruction::Never:
            if (engine::Node* parent = getParent()) {
                if (Bonus* pickup = Bonus::create(bonus)) {
                    // The pickup hangs on the parent, because a child of this node would vanish
                    // with it 0.2 s later.
                    parent->addChild(pickup, 1);
                    pickup->move(getPosition());
                }
            }
            break;
        }
        explode(130, 20.0f);
        return true;
    }

    // A breakable that carries a pickup keeps its colour however much it is hurt.
    if (bonus == BonusType::None) {
        if (const engine::Color3B* tint = tintForHealth(type, health)) {
            setColor(*tint);
        }
    }
    if (type == BreakableType::Boss) {
        // fire_straight_ufo() reads the new phase at its next drop, but the swing and the drop
        // timer keep their old pace until finishHammer() restarts them.
        phase = bossPhaseFor(health, maxHealth);
    }
    updateLifeBar();
    // Under rapid fire the old flash is stopped first, so two blinks never work on the sprite
    // together.
    stopActionByTag(tagHitFlash);
    engine::Action* flash = engine::Blink::create(0.04f, 1);
    flash->setTag(tagHitFlash);
    runAction(flash);
    return false;
}

void Breakable::explode(int particles, float size) {
    // The sprite stays for 0.2 s while it fades and doubles in size; with the body off it makes no
    // contacts in that time.
    if (engine::PhysicsBody* body = getBody()) {
        body->setEnabled(false);
    }
    if (engine::Node* parent = getParent()) {
        if (engine::ParticleSystem* blast = makeExplosion(particles, size, getColor())) {
            blast->setPosition(getPosition());
            parent->addChild(blast, 0);
        }
    }
    runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeOut::create(0.2f), engine::ScaleBy::create(0.2f, 2.0f)),
        engine::RemoveSelf::create()));
}

void Breakable::split(BreakableType kind) {
    if (!getParent()) {
        return;
    }
    engine::Vec2 p = getPosition();
    engine::Size size = visibleFrame().size;
    float w = size.width;
    float h = size.height;
    // One fragment goes to each side. With a visible width of 400 and this breakable at x 200,
    // they start at normalised x 0.55 and 0.45 and head for x 320 and 80, one visible height
    // further down.
    for (float side : {1.0f, -1.0f}) {
        // maxHealth is passed because health is zero or less by now. init() filled it from an
        // unsigned char, so the cast loses nothing.
        Breakable* fragment = spawn(kind, static_cast<unsigned char>(maxHealth), bonus, color);
        if (!fragment) {
            continue;
        }
        fragment->setNormalizedPosition({p.x / w + 0.05f * side, p.y / h});
        fragment->moveTo(2.0f, {p.x + 0.3f * w * side, p.y - h}, 0.1f);
    }
}

void Breakable::rainbow() {
    std::vector<engine::ActionInterval*> tints;
    for (const engine::Color3B& c : rainbowColors) {
        tints.push_back(engine::TintTo::create(rainbowStepSeconds, c));
    }
    runAction(engine::RepeatForever::create(engine::Sequence::create(tints)));
}

void Breakable::addLifeBar() {
    bool boss = type == BreakableType::Boss;
    engine::Size size{boss ? 128.0f : 64.0f, 4.0f};
    // A plain white image of the bar's size, tinted green: sprites draw only textured quads.
    float f = engine::Director::getInstance()->getContentScaleFactor();
    // The size is in pixels, at least one each way: at a scale factor of 2 the boss's bar is 256
    // by 8, four bytes per pixel.
    int wide = std::max(1, static_cast<int>(std::lround(size.width * f)));
    int high = std::max(1, static_cast<int>(std::lround(size.height * f)));
    engine::PixelTexture* white = engine::PixelTexture::create(
        "lifebar", wide, high, std::vector<uint8_t>(static_cast<size_t>(wide) * high * 4, 255));
    engine::Sprite* bar = white ? engine::Sprite::createWithTexture(white) : nullptr;
    if (!bar) {
        return;
    }
    bar->setTextureRect(engine::Rect{0.0f, 0.0f, size.width, size.height});
    // The anchor is the edge that stays put when updateLifeBar() shrinks the bar: the left one for
    // the boss, the right one for the others.
    bar->setAnchorPoint(boss ? engine::Vec2{0.0f, 0.0f} : engine::Vec2{1.0f, 1.0f});
    bar->setColor({0, 255, 0});
    bar->setTag(tagLifeBar);
    addChild(bar);
    bar->setNormalizedPosition(boss ? engine::Vec2{0.1f, 0.0f} : engine::Vec2{0.9f, 1.0f});
    lifeBar = bar;
}

void Breakable::updateLifeBar() {
    // With 3 of 4 hit points left the bar is drawn at 0.75 of its length. The maxHealth test
    // avoids a division by zero.
    if (lifeBar && maxHealth > 0) {
        lifeBar->setScaleX(static_cast<float>(health) / static_cast<float>(maxHealth));
    }
}

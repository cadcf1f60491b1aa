#include "src/game/Autopilot.h"

#include "engine/base/Rect.h"
#include "engine/events/EventTouch.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "src/game/Breakable.h"
#include "src/game/GameScene.h"
#include "src/game/GameTables.h"
#include "src/game/PlayField.h"
#include "src/game/Ship.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace gametables;

static_assert(autopilotSkills.back().maxShipStep == Autopilot::maxShipStep &&
                  autopilotSkills.back().lookAheadSteps == Autopilot::lookAheadSteps &&
                  !autopilotSkills.back().touch,
              "the perfect skill is the bot's own limits");

namespace {

// After every game update, so the bot sees the positions of this step.
constexpr int autopilotPriority = 1000000;
constexpr int autopilotTouchId = Autopilot::tapTouchId;
// A stroke takes at least this long: a quick flick of the thumb.
constexpr int shortestStroke = 8;
// The thumb pivots about its base: a sideways stroke is an arc of about this radius (6 cm).
constexpr float thumbRadius = 480.0f;
// The finger rests this high on the screen (of the visible height), well under the HUD.
constexpr float gripHeight = 0.2f;

constexpr float dangerWeight = 1000.0f;
constexpr float aimWeight = 60.0f;
constexpr float pickupWeight = 140.0f;
constexpr int candidateCount = 49;
constexpr float cometRadiusFactor = 1.0f;

/// What the bot needs of the layer flying the ship: its steering factor and the ship's bounds.
struct Cockpit {
    float minX = 0.0f;
    float maxX = 0.0f;
    float swipeSpeed = 0.0f;
    float width = 0.0f;
    float top = 0.0f;
    float height = 0.0f;
};

bool cockpitOf(engine::Node* layer, Cockpit& out) {
    auto* field = dynamic_cast<PlayField*>(layer);
    if (!field) {
        return false;
    }
    out = {field->minShipX, field->maxShipX, field->swipeSpeed, field->visibleSize.width,
           field->visibleOrigin.y + field->visibleSize.height, field->visibleSize.height};
    return true;
}

Ship* findShip(engine::Node* scene) {
    Ship* found = nullptr;
    scene->walkInDrawOrder([&found](engine::Node* node) {
        if (!found && node->getTag() == tagShip) {
            found = dynamic_cast<Ship*>(node);
        }
    });
    return found;
}

/// Radius of what the player sees: the body's circle when it has one, otherwise the sprite.
float radiusOf(const engine::Node* node) {
    const float scale = std::max(std::fabs(node->getScaleX()), std::fabs(node->getScaleY()));
    if (const auto* body = dynamic_cast<const engine::PhysicsBody*>(node->getPhysicsBody())) {
        if (body->getShape()->getRadius() > 0.0f) {
            return body->getShape()->getRadius() * scale;
        }
    }
    const engine::Size size = node->getContentSize();
    return 0.5f * std::min(size.width, size.height) * scale;
}

/// The whole number a label under `node` shows (only direct children when `deep` is false); -1 when none.
long numberShown(engine::Node* node, bool deep) {
    long found = -1;
    auto read = [&found](engine::Node* child) {
        const auto* label = dynamic_cast<const engine::LabelAtlas*>(child);
        if (found >= 0 || !label || !child->isVisible()) {
            return;
        }
        const std::string& text = label->getString();
        if (!text.empty() && text.size() < 10 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            found = std::stol(text);
        }
    };
    if (deep) {
        node->walkInDrawOrder(read);
    } else {
        for (engine::Node* child : node->getChildren()) {
            read(child);
        }
    }
    return found;
}

float bell(float distance, float width) {
    const float r = distance / width;
    return std::exp(-r * r);
}

/// How far along a minimum-jerk stroke (0 to 1) is at `tau` of its time: the smooth bell of speed
/// of a practised aimed movement.
float minimumJerk(float tau) {
    const float t = std::clamp(tau, 0.0f, 1.0f);
    return t * t * t * (10.0f + t * (-15.0f + 6.0f * t));
}

} // namespace

Autopilot::~Autopilot() {
    stop();
}

void Autopilot::setSkill(AutopilotSkillLevel level, uint32_t seed) {
    // Mixed with the skill, so that two skills flying one seed do not share their errors.
    setSkill(autopilotSkill(level), seed ^ (0x9E3779B9u * (static_cast<uint32_t>(level) + 1u)));
}

void Autopilot::setSkill(const AutopilotSkill& limits, uint32_t seed) {
    skill = limits;
    random.seed(seed);
    aimOffset = 0.0f;
    history.clear();
}

float Autopilot::normal() {
    // Box-Muller from the generator's raw words, the same on every standard library.
    constexpr double twoToThe32 = 4294967296.0;
    const double u1 = (static_cast<double>(random()) + 0.5) / twoToThe32;
    const double u2 = (static_cast<double>(random()) + 0.5) / twoToThe32;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
}

float Autopilot::aimError() {
    if (skill.aimNoise <= 0.0f) {
        return 0.0f;
    }
    const double draw = normal();
    // A first-order wander: each step keeps most of the last error, and the spread stays aimNoise.
    const double keep = std::exp(-1.0 / std::max(1.0f, skill.noiseMemorySteps));
    aimOffset = static_cast<float>(keep * aimOffset + std::sqrt(1.0 - keep * keep) * skill.aimNoise * draw);
    return aimOffset;
}

void Autopilot::recall(const engine::Vec2& shipAt) {
    if (skill.reactionSteps > 0) {
        Snapshot now;
        now.bodies = bodies;
        for (const Body& body : bodies) {
            now.nodes.emplace_back(const_cast<engine::Node*>(body.node));
        }
        history.push_back(std::move(now));
        while (history.size() > static_cast<std::size_t>(skill.reactionSteps) + 1) {
            history.pop_front();
        }
        // The oldest picture kept is what the screen showed a reaction time ago; the player
        // carries it forward over that time, as people extrapolate a moving target's path
        // through their own delay.
        bodies = history.front().bodies;
        const float age = static_cast<float>(history.size() - 1);
        for (Body& body : bodies) {
            body.wasTarget = body.node == targetNode;
            body.position += body.velocity * age;
        }
    }
    if (skill.trackedThreats <= 0) {
        return;
    }
    // Attention goes to what could touch the ship soonest: a looming threat draws the eye before
    // a nearer one that keeps its distance. The gap closes at the threat's own approach plus the
    // ship's top speed, since the ship can run into what stands still beside it.
    std::vector<std::pair<float, std::size_t>> threats;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].tag != tagBonus && bodies[i].visible) {
            const engine::Vec2 d = bodies[i].position - shipAt;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            const float gap = std::max(0.0f, distance - shipBodyRadius - bodies[i].radius);
            const float approach =
                distance > 0.0f ? -(d.x * bodies[i].velocity.x + d.y * bodies[i].velocity.y) / distance : 0.0f;
            threats.emplace_back(gap / (std::max(0.0f, approach) + skill.maxShipStep), i);
        }
    }
    std::stable_sort(threats.begin(), threats.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = static_cast<std::size_t>(skill.trackedThreats); k < threats.size(); ++k) {
        bodies[threats[k].second].tracked = false;
    }
}

void Autopilot::start() {
    if (started) {
        return;
    }
    started = true;
    engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, autopilotPriority, false,
                                                                    [this](float) { think(); });
}

void Autopilot::stop() {
    if (!started) {
        return;
    }
    started = false;
    engine::Director* director = engine::Director::getInstance();
    director->getScheduler()->unscheduleUpdate(this);
    steer(0.0f);
    liftFinger();
    if (touchDown) {
        director->handleTouch(engine::EventTouch::Phase::Cancelled, autopilotTouchId, touchPoint);
        touchDown = false;
    }
    previous.clear();
    bodies.clear();
    history.clear();
    flownScene = nullptr;
}

void Autopilot::steer(float dragPointsPerSecond) {
    if (dragPointsPerSecond != steering) {
        steering = dragPointsPerSecond;
        engine::Director::getInstance()->handleSteering(dragPointsPerSecond);
    }
}

void Autopilot::think() {
    engine::Director* director = engine::Director::getInstance();
    if (touchDown) {
        // The tap of the last step: lifted where it went down, so the button reports "ended".
        director->handleTouch(engine::EventTouch::Phase::Ended, autopilotTouchId, touchPoint);
        touchDown = false;
    }
    engine::Scene* scene = director->getRunningScene();
    if (flownScene && scene != flownScene.get() && !director->isTransitionRunning()) {
        runOver = true;
        flownScene = nullptr;
    }
    Ship* ship = scene ? findShip(scene) : nullptr;
    engine::Node* layer = ship ? ship->getParent() : nullptr;
    Cockpit cockpit;
    if (!ship || !layer || !cockpitOf(layer, cockpit) || director->isTransitionRunning()) {
        steer(0.0f);
        liftFinger();
        previous.clear();
        history.clear();
        return;
    }
    if (!flownScene) {
        flownScene = scene;
        runOver = false;
    }
    ++flownSteps;
    if (handleContinueMenu(layer)) {
        steer(0.0f);
        liftFinger();
        return;
    }

    look(layer);
    const engine::Vec2 shipAt = ship->getPosition();
    // The ship is where the finger put it; the rest is seen a reaction time late.
    recall(shipAt);

    const float timeScale = director->getScheduler()->getTimeScale();
    float goal = chooseTarget(*ship, cockpit.minX, cockpit.maxX, timeScale);
    if (skill.aimNoise > 0.0f) {
        goal = std::clamp(goal + aimError(), cockpit.minX, cockpit.maxX);
    }
    const float pointsPerDrag = cockpit.swipeSpeed * cockpit.width;
    if (skill.touch) {
        if (pointsPerDrag > 0.0f) {
            drag(goal, shipAt.x, pointsPerDrag, {cockpit.width, cockpit.height});
        }
        return;
    }
    const float dx = std::clamp(goal - shipAt.x, -skill.maxShipStep, skill.maxShipStep);
    const float step = director->getStep();
    if (std::fabs(dx) < 0.5f || pointsPerDrag <= 0.0f || step <= 0.0f) {
        steer(0.0f);
        return;
    }
    steer(dx / (pointsPerDrag * step));
}

void Autopilot::liftFinger() {
    if (finger.down) {
        engine::Director::getInstance()->handleTouch(engine::EventTouch::Phase::Ended, fingerTouchId, finger.at);
    }
    finger = Finger{};
}

void Autopilot::drag(float goal, float shipX, float pointsPerDrag, const engine::Vec2& screen) {
    engine::Director* director = engine::Director::getInstance();
    Finger& f = finger;
    ++f.sinceStroke;
    if (f.regripLeft > 0 && --f.regripLeft > 0) {
        return;
    }
    const float wanted = goal - shipX;
    if (!f.down) {
        if (std::fabs(wanted) <= skill.tolerance) {
            return;
        }
        // Down where the thumb has room to go the way the ship must: the far side of its reach.
        const float side = wanted < 0.0f ? 1.0f : -1.0f;
        const float x = std::clamp(0.5f * screen.x + side * 0.5f * skill.reach + 12.0f * normal(), 20.0f,
                                   screen.x - 20.0f);
        const float y = gripHeight * screen.y + 15.0f * normal();
        f.down = true;
        f.at = f.grip = {x, y};
        ++fingerDowns;
        director->handleTouch(engine::EventTouch::Phase::Began, fingerTouchId, f.at);
        // The finger lands this step; it drags from the next.
        return;
    }
    // A new stroke when none is under way or the goal moved off the stroke's end, once the last
    // stroke began long enough ago: a movement under way is amended only after a while.
    const bool offTarget = std::fabs(goal - f.target) > std::max(skill.tolerance, 0.25f * std::fabs(f.amplitude));
    if ((!f.stroking || offTarget) && f.sinceStroke >= skill.strokeSteps) {
        if (std::fabs(wanted) > skill.tolerance) {
            // Aimed movements overshoot by a share of their length and scatter by as much.
            const float gain = std::clamp(1.0f + skill.overshoot * (1.0f + normal()), 0.6f, 2.0f);
            f.stroking = true;
            f.amplitude = wanted * gain;
            f.target = goal;
            f.step = 0;
            f.steps = std::max(shortestStroke,
                               static_cast<int>(std::ceil(1.875f * std::fabs(f.amplitude) / skill.maxShipStep)));
            f.sinceStroke = 0;
            f.lastDirection = wanted < 0.0f ? -1.0f : 1.0f;
            ++strokes;
        } else {
            f.stroking = false;
        }
    }
    if (!f.stroking) {
        return;
    }
    const float along = minimumJerk(static_cast<float>(f.step + 1) / static_cast<float>(f.steps)) -
                        minimumJerk(static_cast<float>(f.step) / static_cast<float>(f.steps));
    const float fingerDx = f.amplitude * along / pointsPerDrag;
    if (++f.step >= f.steps) {
        f.stroking = false;
    }
    const float x = f.at.x + fingerDx;
    if (std::fabs(x - f.grip.x) > skill.reach || x < 10.0f || x > screen.x - 10.0f) {
        // Out of reach: lift and put the thumb down again; the stroke starts over from there.
        director->handleTouch(engine::EventTouch::Phase::Ended, fingerTouchId, f.at);
        f = Finger{};
        f.regripLeft = skill.regripSteps;
        return;
    }
    // The thumb's arc bends a sideways stroke, and the finger wobbles up and down as it goes.
    const float arc = -fingerDx * (x - f.grip.x) / thumbRadius;
    const float wobble = skill.wobble * (0.3f + std::min(1.0f, std::fabs(fingerDx) / 3.0f)) * normal();
    f.at = {x, std::clamp(f.at.y + arc + wobble, 10.0f, screen.y * 0.5f)};
    director->handleTouch(engine::EventTouch::Phase::Moved, fingerTouchId, f.at);
}

bool Autopilot::handleContinueMenu(engine::Node* layer) {
    engine::Node* menu = layer->getChildByTag(GameScene::tagExtraMenu);
    if (!menu || !menu->isVisibleInHierarchy()) {
        tappedMenu = nullptr;
        return false;
    }
    if (tappedMenu == menu) {
        return true;
    }
    engine::Node* button = menu->getChildByTag(GameScene::CONTINUE);
    if (!button || !button->isVisibleInHierarchy()) {
        return true;
    }
    // The menu shows the star balance beside its star and the price on the button: a player who
    // cannot pay does not tap, and lets the countdown run out.
    const long balance = numberShown(menu, false);
    const long price = numberShown(button, true);
    tappedMenu = menu;
    if (balance >= 0 && price >= 0 && balance < price) {
        return true;
    }
    const engine::Size size = button->getContentSize();
    touchPoint = button->convertToWorldSpace({size.width / 2.0f, size.height / 2.0f});
    engine::Director::getInstance()->handleTouch(engine::EventTouch::Phase::Began, autopilotTouchId,
                                                 touchPoint);
    touchDown = true;
    ++continueTaps;
    return true;
}

void Autopilot::look(engine::Node* layer) {
    std::map<const engine::Node*, Seen> seen;
    bodies.clear();
    for (engine::Node* child : layer->getChildren()) {
        const int tag = child->getTag();
        if (tag != tagBreakable && tag != tagEnemyShot && tag != tagBonus) {
            continue;
        }
        Body body;
        body.node = child;
        body.tag = tag;
        body.position = child->getPosition();
        body.radius = radiusOf(child);
        body.visible = child->isVisible() && child->getOpacity() > 0;
        body.wasTarget = child == targetNode;
        if (auto found = previous.find(child); found != previous.end()) {
            body.velocity = body.position - found->second.position;
            body.wanted = found->second.wanted;
        } else if (auto* physics = dynamic_cast<engine::PhysicsBody*>(child->getPhysicsBody());
                   physics && physics->isDynamic()) {
            const engine::Director* director = engine::Director::getInstance();
            body.velocity =
                physics->getVelocity() * (director->getStep() * director->getScheduler()->getTimeScale());
        }
        if (tag == tagBreakable) {
            auto* breakable = dynamic_cast<Breakable*>(child);
            body.shootable = !breakable || breakable->type != BreakableType::Comet;
            if (!body.shootable) {
                body.radius *= cometRadiusFactor;
            }
        }
        if (tag == tagBonus && previous.find(child) == previous.end() && skill.pickupChance < 1.0f) {
            body.wanted = static_cast<float>(random() >> 8) / 16777216.0f < skill.pickupChance;
        }
        bodies.push_back(body);
        seen[child] = Seen{child, body.position, body.wanted};
    }
    // The nodes of the last step are released only now, so none of their addresses was reused meanwhile.
    previous.swap(seen);
}

float Autopilot::dangerAt(float fromX, float toX, const engine::Vec2& shipAt, float shipRadius) const {
    float danger = 0.0f;
    for (const Body& body : bodies) {
        if (body.tag == tagBonus || !body.visible || !body.tracked) {
            continue;
        }
        const float contact = shipRadius + body.radius;
        float worst = 0.0f;
        // Every step while the threat is near, every other step further ahead.
        for (int t = 0; t <= skill.lookAheadSteps; t += t < 12 ? 1 : 2) {
            const float tf = static_cast<float>(t);
            const float travel = std::clamp(toX - fromX, -skill.maxShipStep * tf, skill.maxShipStep * tf);
            const engine::Vec2 ship{fromX + travel, shipAt.y};
            const engine::Vec2 threat = body.position + body.velocity * tf;
            // Predictions grow less sure with time; keep a wider berth for what is further ahead.
            const float reach = contact + 8.0f + 0.3f * tf;
            const float dy = threat.y - ship.y;
            if (std::fabs(dy) > reach) {
                continue;
            }
            const float dxs = threat.x - ship.x;
            const float d = std::sqrt(dxs * dxs + dy * dy);
            if (d >= reach) {
                continue;
            }
            // Deeper is worse, and a real touch far worse than a close shave, so that even among
            // positions that cannot stay clear the ship still takes the one furthest from harm.
            const float depth = (reach - d) / reach + (d < contact ? 1.0f + (contact - d) / contact : 0.0f);
            worst = std::max(worst, depth / (1.0f + 0.12f * tf));
        }
        danger += dangerWeight * worst;
    }
    return danger;
}

float Autopilot::chooseTarget(const Ship& ship, float minX, float maxX, float timeScale) {
    const engine::Vec2 shipAt = ship.getPosition();
    const bool turbo = ship.turboEffect != nullptr;
    const float shipRadius = radiusOf(&ship);
    const float missileStep = missileSpeed * engine::Director::getInstance()->getStep() * timeScale;

    // The target to line up under: the nearest breakable above the ship, kept while it lasts.
    float aimX = std::nanf("");
    float aimWidth = 20.0f;
    const engine::Node* aimNode = nullptr;
    float bestRank = 1e30f;
    for (const Body& body : bodies) {
        if (body.tag != tagBreakable || !body.visible || !body.shootable) {
            continue;
        }
        const float above = body.position.y - shipAt.y;
        float predictedX = body.position.x;
        float rank = 0.0f;
        if (turbo) {
            // Invulnerable and destroying what it touches: ram the nearest one.
            const float steps = std::fabs(body.position.x - shipAt.x) / skill.maxShipStep;
            predictedX += body.velocity.x * std::min(steps, 30.0f);
            rank = std::fabs(above) + 0.5f * std::fabs(predictedX - shipAt.x);
        } else {
            if (above < 40.0f) {
                continue;
            }
            predictedX += body.velocity.x * (above / std::max(missileStep, 1.0f));
            rank = above + 0.7f * std::fabs(predictedX - shipAt.x) - (body.wasTarget ? 150.0f : 0.0f);
        }
        if (predictedX < minX - body.radius || predictedX > maxX + body.radius) {
            continue;
        }
        if (rank < bestRank) {
            bestRank = rank;
            aimX = std::clamp(predictedX, minX, maxX);
            aimWidth = std::max(12.0f, body.radius * 0.8f);
            aimNode = body.node;
        }
    }
    targetNode = aimNode;

    float bestX = shipAt.x;
    float bestValue = -1e30f;
    const float centre = 0.5f * (minX + maxX);
    for (int i = 0; i <= candidateCount; ++i) {
        // The last candidate is staying put, so that ties never move the ship.
        const float x = i == candidateCount
                            ? shipAt.x
                            : minX + (maxX - minX) * static_cast<float>(i) / (candidateCount - 1);
        float value = -0.05f * std::fabs(x - shipAt.x) - 0.02f * std::fabs(x - centre);
        if (!turbo) {
            value -= dangerAt(shipAt.x, x, shipAt, shipRadius);
        }
        if (!std::isnan(aimX)) {
            value += aimWeight * bell(x - aimX, aimWidth);
        }
        for (const Body& body : bodies) {
            if (body.tag != tagBonus || !body.wanted || body.velocity.y >= -0.05f) {
                continue;
            }
            const float steps = (body.position.y - shipAt.y) / -body.velocity.y;
            if (steps < -2.0f || steps > 120.0f) {
                continue;
            }
            const float landX = body.position.x + body.velocity.x * std::max(steps, 0.0f);
            if (std::fabs(landX - shipAt.x) >
                skill.maxShipStep * std::max(steps, 0.0f) + shipRadius + body.radius) {
                continue;
            }
            value += pickupWeight * bell(x - landX, shipRadius);
        }
        if (value > bestValue) {
            bestValue = value;
            bestX = x;
        }
    }
    return bestX;
}

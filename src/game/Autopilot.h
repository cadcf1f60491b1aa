#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Node.h"
#include "src/game/AutopilotSkill.h"

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

class Ship;

/// A bot that flies the ship of the running game or practice as a decent player would. Once per
/// fixed step it looks at what is on screen under the running scene (the ship, breakables, enemy
/// shots, pickups, the continue menu), estimates each object's velocity from its movement since
/// the previous step, and steers through the director's held steering, the same per-step drag
/// that keys and gamepads produce. It dodges what would hit the ship, lines up under targets,
/// catches pickups, and buys the continue when the continue menu shows a balance that pays for it.
/// It reads no level data. Its skill (`setSkill`) sets how human it is: a delay between what the
/// screen shows and what the bot does, a wandering error on the point it steers to, a top speed,
/// how many threats it weighs at once, how far ahead it looks and how keen it is on pickups. The
/// perfect skill, the default, has no limit but the top speed and draws no random number; the
/// others draw theirs from a generator of their own seeded by setSkill, never from the game's,
/// so the game's own draws stay as they are and a seed and a skill give one run.
class Autopilot {
public:
    /// Fastest horizontal speed the perfect bot gives the ship, in points per step; a quick finger.
    static constexpr float maxShipStep = 14.0f;
    /// Steps ahead the perfect bot looks when it weighs a position.
    static constexpr int horizonSteps = 50;

    Autopilot() = default;
    ~Autopilot();
    Autopilot(const Autopilot&) = delete;
    Autopilot& operator=(const Autopilot&) = delete;

    /// Hooks into the director's scheduler, after the game's own updates, and releases steering
    /// when stopped.
    void start();
    void stop();
    bool isStarted() const { return started; }

    /// The skill to fly with and the seed of the bot's own generator (used by every skill but
    /// perfect). Call before start().
    void setSkill(AutopilotSkillLevel level, uint32_t seed);
    /// Any table of limits, for trying one limit at a time.
    void setSkill(const AutopilotSkill& limits, uint32_t seed);
    const AutopilotSkill& getSkill() const { return skill; }

    /// One decision: reads the running scene and sets the steering for the next step. start()
    /// calls it every step; tests may call it directly.
    void think();

    /// True once a game or practice the bot flew is no longer the running scene (its results or
    /// the menu took over).
    bool isRunOver() const { return runOver; }
    /// Steps in which the bot found a ship to fly.
    uint64_t getFlownSteps() const { return flownSteps; }
    /// Taps given on a continue button; none when the menu shows a balance below the price.
    int getContinueTaps() const { return continueTaps; }

private:
    struct Seen {
        engine::RefPtr<engine::Node> node;
        engine::Vec2 position;
        bool wanted = true;
    };
    struct Body {
        engine::Vec2 position;
        /// Points per step, from the movement since the last step.
        engine::Vec2 velocity;
        float radius = 0.0f;
        int tag = 0;
        /// A breakable that shots can destroy (comets cannot).
        bool shootable = false;
        bool visible = true;
        bool wasTarget = false;
        /// Weighed as a threat; a skill that tracks only a few leaves the furthest out.
        bool tracked = true;
        /// A pickup the bot means to catch.
        bool wanted = true;
        const engine::Node* node = nullptr;
    };
    /// What the screen showed in one step, kept while the bot's reaction delay lasts; the
    /// references keep the nodes' addresses from being reused meanwhile.
    struct Snapshot {
        std::vector<Body> bodies;
        std::vector<engine::RefPtr<engine::Node>> nodes;
    };

    void look(engine::Node* layer);
    void recall(const engine::Vec2& shipAt);
    float aimError();
    bool handleContinueMenu(engine::Node* scene);
    float chooseTarget(const Ship& ship, float minX, float maxX, float timeScale);
    float dangerAt(float fromX, float toX, const engine::Vec2& shipAt, float shipRadius) const;
    void steer(float dragPointsPerSecond);

    bool started = false;
    bool runOver = false;
    uint64_t flownSteps = 0;
    int continueTaps = 0;
    /// Held so that its address cannot come back as another scene's.
    engine::RefPtr<engine::Node> flownScene;
    std::map<const engine::Node*, Seen> previous;
    std::vector<Body> bodies;
    /// The continue menu the bot tapped already; a touch still down is lifted next step.
    const engine::Node* tappedMenu = nullptr;
    bool touchDown = false;
    engine::Vec2 touchPoint;
    /// The breakable lined up under in the last step; kept as long as it lasts to avoid dithering.
    const engine::Node* targetNode = nullptr;
    float steering = 0.0f;

    AutopilotSkill skill = autopilotSkill(AutopilotSkillLevel::Perfect);
    std::mt19937 random;
    std::deque<Snapshot> history;
    /// The wandering error on the steering point, in points.
    float aimOffset = 0.0f;
};

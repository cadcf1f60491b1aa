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
/// the previous step, and steers. It dodges what would hit the ship, lines up under targets,
/// catches pickups, and buys the continue when the continue menu shows a balance that pays for it.
/// It reads no level data. Its skill (`setSkill`) sets how human it is: a delay between what the
/// screen shows and what the bot does (the old picture carried forward by its age), a wandering
/// error on the point it steers to, a top speed, how many threats it weighs at once, how far past
/// the present it looks, how keen it is on pickups, and its thumb: the human skills steer with a
/// finger through the director's touches (down, aimed strokes that overshoot and wobble, lifts to
/// re-grip), as a player does. The perfect skill, the default, steers by the director's held
/// steering (clean drags, the rule keys and gamepads use), has no limit but the top speed and
/// draws no random number; the others draw theirs from a generator of their own seeded by
/// setSkill, never from the game's, so the game's own draws stay as they are and a seed and a
/// skill give one run.
class Autopilot {
public:
    /// Fastest horizontal speed the perfect bot gives the ship, in points per step; a quick finger.
    static constexpr float maxShipStep = 14.0f;
    /// Steps ahead the perfect bot looks when it weighs a position.
    static constexpr int lookAheadSteps = 50;
    /// The touch id of the steering finger and of taps on the menus; no finger of a real device
    /// reaches them.
    static constexpr int fingerTouchId = 98;
    static constexpr int tapTouchId = 97;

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
    /// Times the steering finger went down, and strokes it dragged.
    int getFingerDowns() const { return fingerDowns; }
    int getStrokes() const { return strokes; }
    bool isFingerDown() const { return finger.down; }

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
    /// The human thumb: moves the finger one step towards `goal` (the ship's x wanted).
    void drag(float goal, float shipX, float pointsPerDrag, const engine::Vec2& screen);
    void liftFinger();
    float normal();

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

    /// The steering finger of the human skills.
    struct Finger {
        bool down = false;
        engine::Vec2 at;
        /// Where it went down; it reaches `reach` points either side.
        engine::Vec2 grip;
        /// Steps left of a lift and re-grip.
        int regripLeft = 0;
        /// The stroke under way, in points of ship movement: from the ship's x, by `amplitude`.
        bool stroking = false;
        float amplitude = 0.0f;
        float target = 0.0f;
        int step = 0;
        int steps = 0;
        int sinceStroke = 1000;
        /// Which way the last stroke went, for where the next grip goes.
        float lastDirection = 1.0f;
    };
    Finger finger;
    int fingerDowns = 0;
    int strokes = 0;
};

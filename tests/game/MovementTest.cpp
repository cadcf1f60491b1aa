/*
 * Runs real breakables through their movements and checks position, timing, firing and removal
 * frame by frame. A test typically adds a ship and a breakable to a GameWorld, builds an action in
 * memory, starts it and then steps the clock. The ship stays at its starting place unless a test
 * moves it, which is why aimed paths and follow targets have fixed expected numbers. The later
 * tests drive the boss, whose named timers are cancelled or called directly to isolate one attack
 * at a time.
 */
#include "engine/particles/ParticleSystem.h"
#include "src/game/Breakable.h"
#include "src/game/GameTables.h"
#include "src/game/MissileUfo.h"
#include "src/game/Ship.h"
#include "tests/game/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace gametables;
using Fields = GameWorld::ActionFields;

namespace {

// Filled from the exit callback of the breakable under test. An empty end means it is still in the
// scene, and the waiting loop uses that as its stop condition. The test advances clock after each
// frame, so removedAt holds the time at which the removing frame began.
struct Tracker {
    std::optional<engine::Vec2> end;
    double removedAt = -1.0;
    double clock = 0.0;
};

// The start is the place expected after the first frame, the end is the place at the moment of
// removal, and removedAt counts seconds from startAction. Unset action fields keep the defaults of
// ActionFields.
struct MoveCase {
    const char* name;
    Fields fields;
    BreakableType kind;
    engine::Vec2 start;
    engine::Vec2 end;
    double removedAt;
    /// A coordinate the test cannot fix in advance (random column): checked against a range instead.
    bool randomX = false;
};

TEST(MovementTest, EveryMovementStartsAndEndsWhereItShould) {
    const float w = GameWorld::width, h = GameWorld::height;
    std::vector<MoveCase> cases;
    {
        Fields f;
        // The line takes 2 s but is removed at 2.5 s, because it waits half a second before
        // moving. At 12.8 points a frame, a line that set off at once would miss the 8 point
        // tolerance of the first check.
        f.type = ActionType::Line, f.duration = 2, f.fromX = 0.2f, f.fromY = 1.1f, f.toX = 0.8f,
        f.toY = -0.1f;
        cases.push_back({"line", f, BreakableType::Ufo1, {0.2f * w, 1.1f * h}, {0.8f * w, -0.1f * h}, 2.5});
        // The fields are reused, so toX and toY are still set, but aiming overrides them. The path
        // runs through the ship to 1.5 times its distance, ending at 1408 - 1.5 * (1408 - 230.4) =
        // -358.4.
        f.aim = true, f.fromX = 0.5f;
        cases.push_back({"aimed line", f, BreakableType::Ufo1, {360.0f, 1408.0f}, {360.0f, -358.4f}, 2.5});
    }
    {
        Fields f;
        // The column is drawn at random between 0.1 and 0.9 of the width, so the x values of 0 in
        // the expected points are placeholders that are not compared.
        f.type = ActionType::DropRandom, f.duration = 1, f.fromY = 1.1f, f.toY = -0.1f;
        cases.push_back({"drop", f, BreakableType::Meteoroid, {0, 1.1f * h}, {0, -0.1f * h}, 1.5, true});
        // The target is worked out from fromX, not from the random column, so the drop ends at 360
        // wherever it began.
        f.aim = true, f.fromX = 0.5f;
        cases.push_back(
            {"aimed drop", f, BreakableType::Meteoroid, {0, 1.1f * h}, {360.0f, -358.4f}, 1.5, true});
    }
    {
        Fields f;
        f.type = ActionType::CrossRandom, f.duration = 1, f.fromY = 1.2f, f.toY = -0.2f;
        cases.push_back({"cross", f, BreakableType::Spike, {0, 1.2f * h}, {0, -0.2f * h}, 1.5, true});
    }
    {
        Fields f;
        // Neither fromX nor toX is set: the column comes from the ship, at 360.
        f.type = ActionType::DropOnShip, f.duration = 1.5f, f.fromY = 1.1f, f.toY = -0.5f;
        cases.push_back({"on ship", f, BreakableType::Comet, {360.0f, 1.1f * h}, {360.0f, -0.5f * h}, 2.0});
    }
    {
        Fields f;
        f.type = ActionType::WaveHorizontal, f.duration = 2, f.fromX = -0.1f, f.fromY = 0.7f, f.toX = 1.1f;
        // The height follows 0.7 + 0.1 * cos(angle). At 0 degrees that is 0.8 and at 540 degrees,
        // one and a half turns, it is 0.6, so the wave leaves on the opposite side of its axis.
        f.amplitude = 0.1f, f.angleTo = 540.0f;
        cases.push_back(
            {"horizontal wave", f, BreakableType::Duck, {-0.1f * w, 0.8f * h}, {1.1f * w, 0.6f * h}, 2.0});
    }
    {
        Fields f;
        f.type = ActionType::WaveVertical, f.duration = 4, f.fromX = 0.5f, f.fromY = 1.1f, f.toY = -0.1f;
        // Here the column sways by 0.2 * cos(angle) around 0.5. Two full turns bring it back to
        // 0.7, the column it started from.
        f.amplitude = 0.2f, f.angleTo = 720.0f;
        cases.push_back(
            {"vertical wave", f, BreakableType::Ufo2, {0.7f * w, 1.1f * h}, {0.7f * w, -0.1f * h}, 4.0});
    }
    {
        Fields f;
        // The radius is a fraction of the width, 0.25 * 720 = 180, and 90 degrees points up. The
        // centre travels from the first point to the second while the radius shrinks to zero, so
        // the spiral ends exactly on the second centre.
        f.type = ActionType::Circle, f.duration = 3, f.angleFrom = 90, f.angleTo = 450, f.radius = 0.25f;
        f.fromX = 0.5f, f.fromY = 0.6f, f.toX = 0.3f, f.toY = 0.4f;
        cases.push_back(
            {"spiral", f, BreakableType::Ufo3, {0.5f * w, 0.6f * h + 180.0f}, {0.3f * w, 0.4f * h}, 3.2});
        // With the radius kept, the path ends 180 points from the moved centre, and 180 degrees
        // puts it to the left.
        f.keepRadius = true, f.angleTo = 180;
        cases.push_back({"circle",
                         f,
                         BreakableType::Asteroid,
                         {0.5f * w, 0.6f * h + 180.0f},
                         {0.3f * w - 180.0f, 0.4f * h},
                         3.2});
    }

    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld world;
        Ship* ship = world.addShip();
        Breakable* b = Breakable::create(c.kind, 1, BonusType::None, ship, ColorType::None);
        world.scene->addChild(b, 1);
        Tracker t;
        // The position must be read while the node is leaving, since the breakable may no longer
        // exist once the frame is over. Nothing after the waiting loop uses b for the same reason.
        b->setOnExitCallback([&t, b] {
            t.end = b->getPosition();
            t.removedAt = t.clock;
        });
        b->startAction(world.action(c.fields));
        world.frames(1);
        t.clock += GameWorld::frame;
        // Collisions count from the first frame, even while a line or drop is still waiting to
        // move.
        EXPECT_TRUE(b->getBody()->isEnabled());
        if (c.randomX) {
            EXPECT_GE(b->getPositionX(), c.kind == BreakableType::Spike ? 0.0f : 0.1f * w);
            EXPECT_LT(b->getPositionX(), c.kind == BreakableType::Spike ? w : 0.9f * w);
        } else {
            // The tolerance covers one frame of the waves: 864 points in 2 s is 7.2 a frame, and
            // 1536 in 4 s is 6.4.
            EXPECT_NEAR(b->getPositionX(), c.start.x, 8.0f);
        }
        // Tweened movements have taken their first frame's step already.
        EXPECT_NEAR(b->getPositionY(), c.start.y, 8.0f);
        float startX = b->getPositionX();

        // The extra second bounds the loop, so a breakable that is never removed fails the
        // assertion below instead of hanging the test.
        while (!t.end && t.clock < c.removedAt + 1.0) {
            world.frames(1);
            t.clock += GameWorld::frame;
        }
        ASSERT_TRUE(t.end.has_value());
        EXPECT_NEAR(t.removedAt, c.removedAt, 2.5 * GameWorld::frame);
        if (c.randomX) {
            // An unaimed drop falls straight down its random column. The crossing spike changes
            // column on the way, so its final x is left unchecked.
            if (c.kind == BreakableType::Meteoroid && !c.fields.aim) {
                EXPECT_NEAR(t.end->x, startX, 1e-3f);
            } else if (c.fields.aim) {
                EXPECT_NEAR(t.end->x, c.end.x, 1e-2f);
            }
        } else {
            EXPECT_NEAR(t.end->x, c.end.x, 0.5f);
        }
        EXPECT_NEAR(t.end->y, c.end.y, 0.5f);
    }
}

TEST(MovementTest, VerticalWaveSwaysTwiceAroundItsColumn) {
    GameWorld world;
    Ship* ship = world.addShip();
    Breakable* b = Breakable::create(BreakableType::Ufo2, 1, BonusType::None, ship, ColorType::None);
    world.scene->addChild(b, 1);
    Fields f;
    f.type = ActionType::WaveVertical, f.duration = 4, f.fromX = 0.5f, f.fromY = 1.0f, f.toY = 0.0f;
    f.amplitude = 0.2f, f.angleTo = 720.0f;
    b->startAction(world.action(f));
    // Quarter periods of the 720 degree sweep: right, centre, left, centre, right, ...
    const float expected[] = {0.7f, 0.5f, 0.3f, 0.5f, 0.7f, 0.5f, 0.3f, 0.5f};
    // Each pass samples one frame after a multiple of half a second. The sweep turns 720 degrees
    // in 4 s, so samples are 90 degrees apart. The extra frame adds 3 degrees, up to 0.2 * sin(3)
    // = 0.0105 of the width, which the 0.015 tolerance absorbs.
    for (int i = 0; i < 8; ++i) {
        world.frames(1);
        EXPECT_NEAR(b->getNormalizedPosition().x, expected[i], 0.015f);
        if (i == 3) {
            // The fourth sample falls at about 1.5 s of 4 s, so the height is 1 - 1.5 / 4 = 0.625.
            EXPECT_NEAR(b->getNormalizedPosition().y, 0.625f, 0.01f);
        }
        world.step(0.5 - GameWorld::frame);
    }
}

TEST(MovementTest, UnknownMovementStaysInertButTransparent) {
    GameWorld world;
    Ship* ship = world.addShip();
    Breakable* b = Breakable::create(BreakableType::Ufo3, 1, BonusType::None, ship, ColorType::None);
    world.scene->addChild(b, 1);
    Fields f;
    // A value with no movement behind it. The breakable must neither move nor remove itself, yet
    // its body is switched on as for a real movement.
    f.type = static_cast<ActionType>(20);
    b->startAction(world.action(f));
    world.step(2.0);
    EXPECT_EQ(b->getParent(), world.scene);
    EXPECT_EQ(b->getPosition(), engine::Vec2{});
    EXPECT_EQ(b->getOpacity(), 0);
    EXPECT_TRUE(b->getBody()->isEnabled());
}

TEST(MovementTest, FollowSlidesToTheShipColumnAndKeepsItsHeight) {
    struct Case {
        float fromX;
        // Arrival is the half second wait plus distance over width plus 0.01 s: from the left
        // edge, 0.5 + 360 / 720 + 0.01 = 1.01.
        double arrive;
    };
    // Directly above the ship the step lasts 0.01 s and nothing moves; from the left edge 0.51 s.
    for (const Case& c : {Case{0.5f, 0.51}, Case{0.0f, 1.01}}) {
        SCOPED_TRACE(c.fromX);
        GameWorld world;
        Ship* ship = world.addShip();
        Breakable* b = Breakable::create(BreakableType::EnemyShip, 3, BonusType::None, ship, ColorType::None);
        world.scene->addChild(b, 1);
        Fields f;
        f.type = ActionType::Follow, f.fromX = c.fromX, f.fromY = 0.8f;
        b->startAction(world.action(f));
        world.step(0.5);
        EXPECT_NEAR(b->getPositionX(), c.fromX * 720.0f, 1e-3f);
        world.step((c.arrive - 0.5) / 2.0);
        // Half the time covers half the way, so the slide is linear. It makes about 11.8 points a
        // frame, hence the tolerance of 12.
        EXPECT_NEAR(b->getPositionX(), (c.fromX * 720.0f + 360.0f) / 2.0f, 12.0f);
        world.step((c.arrive - 0.5) / 2.0 + GameWorld::frame);
        EXPECT_NEAR(b->getPositionX(), 360.0f, 1e-3f);
        EXPECT_NEAR(b->getPositionY(), 0.8f * 1280.0f, 1e-3f);
        // Never faded in without a start delay.
        EXPECT_EQ(b->getOpacity(), 0);

        // The next step, 1.5 s after the first, follows the ship to its new column.
        ship->setPositionX(600.0f);
        // The clock stands one frame past the arrival. This step reaches 2.0 s, when the second
        // slide begins, and adds its 240 / 720 + 0.01 s plus two frames of slack.
        world.step(2.0 - c.arrive + (600.0 - 360.0) / 720.0 + 0.01 + 2 * GameWorld::frame);
        EXPECT_NEAR(b->getPositionX(), 600.0f, 1e-3f);
    }
}

TEST(MovementTest, FiringFollowsTheIntervalKindAndHeight) {
    struct Case {
        BreakableType kind;
        float fireInterval;
        float fromY;
        size_t shotsIn1s;
        engine::Vec2 velocity;
    };
    const float toShip = 260.0f;
    // An interval of 0.3 s fits three times into a second, 0.45 and 0.5 fit twice, and zero or a
    // negative one means no firing. The Ufo2 aims at the ship and needs height: the limit is 230.4
    // + 192 = 422.4, so 0.3 of the screen (384) is too low and 0.8 (1024) is enough. The Ufo1
    // fires straight down from 384 all the same.
    const std::vector<Case> cases = {
        {BreakableType::Ufo2, 0.3f, 0.8f, 3, {0.0f, -toShip}},
        // Below the ship's height + 0.15 h: silent.
        {BreakableType::Ufo2, 0.3f, 0.3f, 0, {}},
        {BreakableType::Ufo1, 0.45f, 0.3f, 2, {0.0f, -600.0f}},
        {BreakableType::EnemyShip, 0.5f, 0.8f, 2, {0.0f, -600.0f}},
        {BreakableType::Ufo2, 0.0f, 0.8f, 0, {}},
        {BreakableType::Ufo1, -1.0f, 0.8f, 0, {}},
        {BreakableType::Boss, 0.0f, 0.8f, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.fireInterval * 10);
        GameWorld world;
        Ship* ship = world.addShip();
        Breakable* b = Breakable::create(c.kind, 1, BonusType::None, ship, ColorType::None);
        world.scene->addChild(b, 1);
        Fields f;
        // Following from 0.5 keeps the shooter right above the ship, so even aimed shots have no
        // sideways speed.
        f.type = ActionType::Follow, f.fromX = 0.5f, f.fromY = c.fromY, f.fireInterval = c.fireInterval;
        b->startAction(world.action(f));
        world.step(1.0);
        std::vector<MissileUfo*> shots = world.all<MissileUfo>(tagEnemyShot);
        EXPECT_EQ(shots.size(), c.shotsIn1s);
        for (MissileUfo* shot : shots) {
            EXPECT_NEAR(GameWorld::body(shot)->getVelocity().x, c.velocity.x, 1e-3f);
            EXPECT_NEAR(GameWorld::body(shot)->getVelocity().y, c.velocity.y, 1e-3f);
            EXPECT_EQ(shot->getLocalZOrder(), 2);
        }
        if (c.kind == BreakableType::Boss) {
            // The one breakable found is the boss itself, so it has dropped nothing.
            EXPECT_EQ(world.all<Breakable>(tagBreakable).size(), 1u);
        }
    }

    // A low Ufo2 starts firing once it is higher than the ship + 0.15 h.
    GameWorld world;
    Ship* ship = world.addShip();
    Breakable* b = Breakable::create(BreakableType::Ufo2, 1, BonusType::None, ship, ColorType::None);
    world.scene->addChild(b, 1);
    Fields f;
    f.type = ActionType::Follow, f.fromX = 0.5f, f.fromY = 0.3f, f.fireInterval = 0.25f;
    b->startAction(world.action(f));
    // The timer ticks at 0.25 and 0.5 s without a shot.
    world.step(0.6);
    EXPECT_TRUE(world.all<MissileUfo>(tagEnemyShot).empty());
    // One point above the limit. The timer kept running while silent, so the tick at 0.75 s falls
    // within the next 0.3 s and fires exactly once.
    b->setPositionY(ship->getPositionY() + 0.15f * 1280.0f + 1.0f);
    world.step(0.3);
    EXPECT_EQ(world.all<MissileUfo>(tagEnemyShot).size(), 1u);
}

TEST(MovementTest, EnemyShotsAreRemovedOnlyOnceTheyCanNeverComeBack) {
    struct Case {
        engine::Vec2 position, velocity;
        bool gone;
    };
    const engine::Vec2 origin{0, 0};
    const engine::Size size{720, 1280};
    // A shot is gone when it is outside an edge by more than its radius of 16 and is not heading
    // back: -17 with downward speed is gone, -15 is not. Being outside is not enough, as a shot at
    // 1500 moving down will still enter. No sideways speed beyond a side edge also counts as gone,
    // since the shot can never return.
    const std::vector<Case> cases = {
        {{360, 640}, {0, -600}, false},  {{360, -17}, {0, -600}, true},    {{360, -15}, {0, -600}, false},
        {{360, 1500}, {0, -600}, false}, {{360, 1500}, {0, 600}, true},    {{-20, 640}, {260, 0}, false},
        {{-20, 640}, {-1, -260}, true},  {{740, -40}, {-100, 100}, false}, {{800, 640}, {0, -260}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x * 10000 + c.position.y);
        EXPECT_EQ(MissileUfo::isGone(c.position, c.velocity, 16.0f, origin, size), c.gone);
    }

    GameWorld world;
    MissileUfo* leaving = MissileUfo::create(BreakableType::Ufo2);
    // At 600 points a second this shot is at 40 after 0.1 s and at -80 after 0.3 s, so it vanishes
    // between the two checks. The other one begins above the screen and must survive because it is
    // coming in.
    leaving->shoot_straight({360.0f, 100.0f});
    world.scene->addChild(leaving, 2);
    MissileUfo* arriving = MissileUfo::create(BreakableType::Ufo1);
    arriving->shoot({360.0f, 1400.0f}, {360.0f, 0.0f});
    world.scene->addChild(arriving, 2);
    world.step(0.1);
    EXPECT_EQ(world.all<MissileUfo>(tagEnemyShot).size(), 2u);
    world.step(0.2);
    ASSERT_EQ(world.all<MissileUfo>(tagEnemyShot).size(), 1u);
    EXPECT_EQ(world.all<MissileUfo>(tagEnemyShot).front(), arriving);
    EXPECT_LT(arriving->getPositionY(), 1400.0f);
}

} // namespace

namespace {

// A snapshot of one kind in the scene. Breakables remove themselves, so take a new one after
// stepping instead of keeping old pointers.
std::vector<Breakable*> ofKind(GameWorld& world, BreakableType kind) {
    std::vector<Breakable*> out;
    for (Breakable* b : world.all<Breakable>(tagBreakable)) {
        if (b->type == kind) {
            out.push_back(b);
        }
    }
    return out;
}

// Starts a boss at (360, 1024) with 100 of 100 health, which is phase 5. It is returned with its
// named timers running, so a test can unschedule those it does not want.
Breakable* startBoss(GameWorld& world, Ship* ship, float fireInterval) {
    Breakable* boss = Breakable::create(BreakableType::Boss, 100, BonusType::None, ship, ColorType::None);
    world.scene->addChild(boss, 1);
    Fields f;
    f.type = ActionType::BossZigzag, f.fromX = 0.5f, f.fromY = 0.8f, f.fireInterval = fireInterval;
    boss->startAction(world.action(f));
    return boss;
}

TEST(MovementTest, BossRunsItsAttackCycle) {
    GameWorld world;
    Ship* ship = world.addShip();
    Breakable* boss = startBoss(world, ship, 1.0f);
    // Keep the dives out of this test: they have their own.
    boss->unschedule("hammer_attack");

    // Phase 5 drops every 0.45 s, so one frame past that exactly one drop exists. Its health and
    // colour come from the phase, not from the boss.
    world.step(0.45 + GameWorld::frame);
    std::vector<Breakable*> drops = ofKind(world, BreakableType::Ufo3);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]->health, 1);
    EXPECT_EQ(drops[0]->color, ColorType::Green);
    EXPECT_TRUE(drops[0]->getBody()->isEnabled());
    EXPECT_EQ(drops[0]->ship, ship);
    EXPECT_EQ(drops[0]->getLocalZOrder(), 1);

    // The first leg of the swing reaches 0.9 w after 1 s at phase 5.
    world.step(1.0 - 0.45 - GameWorld::frame);
    EXPECT_NEAR(boss->getPositionX(), 648.0f, 1e-2f);
    EXPECT_NEAR(boss->getPositionY(), 1024.0f, 1e-3f);
    EXPECT_EQ(ofKind(world, BreakableType::Comet).size(), 0u);

    // The comet appears during the second second and takes the ship's column, 360.
    world.step(1.0 + GameWorld::frame);
    std::vector<Breakable*> comets = ofKind(world, BreakableType::Comet);
    ASSERT_EQ(comets.size(), 1u);
    EXPECT_EQ(comets[0]->health, 0);
    EXPECT_EQ(comets[0]->color, ColorType::Orange);
    EXPECT_NEAR(comets[0]->getPositionX(), 360.0f, 1e-3f);
    // Its trail waits for the fade-in, then follows the same fall.
    engine::Node* trail = nullptr;
    for (engine::Node* child : world.scene->getChildren()) {
        // The layer tells the trail from other particle systems in the scene.
        if (dynamic_cast<engine::ParticleSystem*>(child) && child->getLocalZOrder() == 2) {
            trail = child;
        }
    }
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->getPosition(), comets[0]->getPosition());
    EXPECT_EQ(world.effects(), (std::vector<std::string>{}));
    // The sound belongs to the start of the fall, half a second after the comet appears, so no
    // effect was recorded before this step.
    world.step(0.5);
    EXPECT_EQ(world.effects(), (std::vector<std::string>{"sounds/comet.wav"}));

    // Brings the clock to one frame past 10 s. The shield carrier has just been created and still
    // waits at its starting height.
    world.step(10.0 - 2.5);
    std::vector<Breakable*> carriers;
    for (Breakable* m : ofKind(world, BreakableType::Meteoroid)) {
        carriers.push_back(m);
    }
    ASSERT_EQ(carriers.size(), 1u);
    EXPECT_EQ(carriers[0]->bonus, BonusType::Shield);
    EXPECT_EQ(carriers[0]->color, ColorType::Rainbow);
    EXPECT_NEAR(carriers[0]->getPositionY(), 1.1f * 1280.0f, 1e-3f);

    // A lower phase speeds the drops up from the next re-arm; drop hit points follow the phase.
    boss->phase = 0;
    // Called directly, the drop happens at once without waiting for the timer, so it shows the new
    // phase immediately.
    boss->fire_straight_ufo(0.0f);
    drops = ofKind(world, BreakableType::Ufo3);
    EXPECT_EQ(drops.back()->health, 0);
    EXPECT_EQ(drops.back()->color, ColorType::Red);
}

TEST(MovementTest, HammerDivePausesTheDropsAndResumesAtThePhasePace) {
    for (int phase : {5, 0}) {
        SCOPED_TRACE(phase);
        GameWorld world;
        Ship* ship = world.addShip();
        Breakable* boss = startBoss(world, ship, 1.0f);
        // The dive below is called by hand; a timed one would disturb the measurements.
        boss->unschedule("hammer_attack");
        world.frames(1);
        boss->phase = static_cast<int8_t>(phase);
        engine::Vec2 top = boss->getPosition();

        boss->hammer_attack(0.0f);
        // The dive arms its successor while it stops the drops and the swing.
        EXPECT_TRUE(boss->isScheduled("hammer_attack"));
        EXPECT_FALSE(boss->isScheduled("fire_straight_ufo"));
        EXPECT_EQ(boss->getActionByTag(tagZigzag), nullptr);
        // Only one frame has passed, less than the shortest wait for a drop, so none can fall away
        // during the dive and hide a new one in the later comparison.
        size_t dropsBefore = ofKind(world, BreakableType::Ufo3).size();

        // Sampled frame by frame: the shake, the dive to the ship's height and the way back.
        float maxRotation = 0.0f, minY = top.y;
        double t = 0.0, backAt = -1.0;
        while (backAt < 0.0 && t < 2.0) {
            world.frames(1);
            t += GameWorld::frame;
            maxRotation = std::max(maxRotation, std::fabs(boss->getRotation()));
            minY = std::min(minY, boss->getPositionY());
            EXPECT_NEAR(boss->getPositionX(), top.x, 1e-3f);
            // During the opening shake the boss is still at its top height, so the return only
            // counts after 0.5 s. If it never returns, backAt stays at -1 and the timing check
            // fails.
            if (t > 0.5 && std::fabs(boss->getPositionY() - top.y) < 1e-3f) {
                backAt = t;
            }
        }
        EXPECT_NEAR(maxRotation, 10.0f, 1e-3f);
        EXPECT_NEAR(minY, ship->getPositionY(), 1e-3f);
        EXPECT_NEAR(backAt, 1.3, 3.5 * GameWorld::frame);
        EXPECT_EQ(ofKind(world, BreakableType::Ufo3).size(), dropsBefore);

        world.frames(1);
        EXPECT_NE(boss->getActionByTag(tagZigzag), nullptr);
        EXPECT_TRUE(boss->isScheduled("fire_straight_ufo"));
        const BossPhase& pace = bossPhase(phase);
        // The first leg of the resumed swing lasts the phase's leg time.
        t = GameWorld::frame;
        while (boss->getPositionX() < 648.0f - 1e-2f && t < 2.0) {
            world.frames(1);
            t += GameWorld::frame;
        }
        EXPECT_NEAR(t, pace.zigzagLegSeconds, 3.5 * GameWorld::frame);

        // Drops come every interval + 0.2 u: between 1 / (interval + 0.2) and 1 / interval per second.
        boss->unschedule("hammer_attack");
        // Drops fall away and remove themselves, so count them as they appear.
        std::vector<Breakable*> seen = ofKind(world, BreakableType::Ufo3);
        double drops = 0;
        for (int i = 0; i < 180; ++i) {
            world.frames(1);
            std::vector<Breakable*> now = ofKind(world, BreakableType::Ufo3);
            for (Breakable* d : now) {
                // Adds one for a drop that was not there in the previous frame. Comparing with the
                // last frame only means that a new drop at a long freed address still counts.
                drops += std::find(seen.begin(), seen.end(), d) == seen.end();
            }
            seen = now;
        }
        // Over 180 frames, 3 s, phase 5 allows from floor(3 / 0.65) - 1 = 3 to ceil(3 / 0.45) + 1
        // = 8 drops. The extra one on each side allows for where the window starts within an
        // interval.
        EXPECT_GE(drops, std::floor(3.0 / (pace.dropIntervalSeconds + 0.2)) - 1);
        EXPECT_LE(drops, std::ceil(3.0 / pace.dropIntervalSeconds) + 1);
    }
}

TEST(MovementTest, HammerDivesRecurOnTheirOwnTimer) {
    GameWorld world;
    Ship* ship = world.addShip();
    Breakable* boss = startBoss(world, ship, 1.0f);
    int dives = 0;
    float lowest = boss->getPositionY();
    for (int i = 0; i < 60 * 20; ++i) {
        world.frames(1);
        float y = boss->getPositionY();
        // A dive is counted on the frame that crosses the line one point above the ship's height.
        // Despite its name, lowest holds the height of the previous frame, which keeps a dive that
        // stays low for several frames from counting twice.
        if (y < ship->getPositionY() + 1.0f && lowest >= ship->getPositionY() + 1.0f) {
            ++dives;
        }
        lowest = y;
    }
    // One dive every 2 to 5 s, each re-arming the next.
    EXPECT_GE(dives, 3);
    // In 20 s, gaps of 5 s give about 4 dives and gaps of 2 s at most 10.
    EXPECT_LE(dives, 10);
}

TEST(MovementTest, StartDelayBlinksAtTheStartThenMoves) {
    struct Case {
        ActionType type;
        engine::Vec2 blinkAt;
    };
    // A random drop is not placed before it starts: it blinks at the scene origin.
    for (const Case& c :
         {Case{ActionType::DropRandom, {0.0f, 0.0f}}, Case{ActionType::Line, {144.0f, 1024.0f}},
          Case{ActionType::WaveHorizontal, {144.0f, 1152.0f}},
          Case{ActionType::Circle, {144.0f + 0.25f * 720.0f, 1024.0f}}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        GameWorld world;
        Ship* ship = world.addShip();
        Breakable* b = Breakable::create(BreakableType::Meteoroid, 1, BonusType::None, ship, ColorType::None);
        world.scene->addChild(b, 1);
        Fields f;
        // These give the expected blink points: 0.2 * 720 = 144 and 0.8 * 1280 = 1024. The wave
        // adds its amplitude, 0.9 * 1280 = 1152, and the circle its radius of 180 to the right at
        // angle 0.
        f.type = c.type, f.duration = 2, f.fromX = 0.2f, f.fromY = 0.8f, f.toX = 0.8f, f.toY = -0.1f;
        f.amplitude = 0.1f, f.fireInterval = 0.1f, f.radius = 0.25f;
        b->delayAction(1.0f, world.action(f));
        EXPECT_EQ(b->getOpacity(), 255);
        int hidden = 0, shown = 0;
        // 55 frames are about 0.92 s, safely inside the 1 s delay. The breakable must stay put and
        // must not collide while it blinks.
        for (int i = 0; i < 55; ++i) {
            world.frames(1);
            (b->isVisible() ? shown : hidden)++;
            EXPECT_NEAR(b->getPositionX(), c.blinkAt.x, 1e-3f);
            EXPECT_NEAR(b->getPositionY(), c.blinkAt.y, 1e-3f);
            EXPECT_FALSE(b->getBody()->isEnabled());
        }
        EXPECT_GT(hidden, 10);
        EXPECT_GT(shown, 10);
        // The action asks for a shot every 0.1 s, but none may exist before the delay ends.
        EXPECT_TRUE(world.all<MissileUfo>(tagEnemyShot).empty());

        // Six more frames reach about 1.02 s. Blinking must leave the breakable visible, whichever
        // half of a blink it was in.
        world.step(0.1);
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(b->getBody()->isEnabled());
        if (c.type == ActionType::DropRandom) {
            // The drop has now received its random column, and it still waits at its starting
            // height.
            EXPECT_GE(b->getPositionX(), 72.0f);
            EXPECT_NEAR(b->getPositionY(), 1024.0f, 1e-3f);
        }
    }
}

} // namespace

/*
 * Exercises the stepping of the physics world: how bodies move, when shapes count as overlapping,
 * and what happens as bodies join, leave or are destroyed. Each scenario gets a fresh
 * PhysicsTestScene, and positions or reports are checked after a counted number of steps. A step
 * stands for 1/60 s, so a speed of 600 means 10 points a step. The expected numbers rest on bodies
 * moving before overlaps are tested, and on circles overlapping once their centres are closer than
 * the sum of their radii.
 */
#include "tests/engine/physics/PhysicsTestScene.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Random.h"
#include "engine/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using engine::Node;
using engine::PhysicsBody;
using engine::Vec2;

// The cast is not checked at run time, so use this only on nodes whose body is a PhysicsBody.
PhysicsBody* bodyOf(Node* node) {
    return static_cast<PhysicsBody*>(node->getPhysicsBody());
}

TEST(PhysicsWorld, PassingThroughReportsOnceAndReenteringAgain) {
    PhysicsTestScene t;
    // 600 points/s is 10 points a step: the shot overlaps the target for several steps.
    Node* shot = t.circle(10, {100, 300}, 4, 4, 9);
    bodyOf(shot)->setVelocity({600, 0});
    t.circle(30, {250, 300}, 8, 8, 148, false);
    t.step(30); // 300 points: through and out the other side
    ASSERT_EQ(t.reports.size(), 1u);
    // Step 11 brings the shot to x = 210, 40 from the target, which is not yet an overlap. Step 12
    // brings it to 220, 30 away, and that is frame 11 counted from 0.
    EXPECT_EQ(t.reports[0].frame, 11u) << "begins at the first step with the centres less than 40 apart";
    EXPECT_EQ(t.world->getOverlapCount(), 0u);
    bodyOf(shot)->setVelocity({-600, 0});
    t.step(30);
    EXPECT_EQ(t.reports.size(), 2u);
}

// The mover covers 200 * 0.5 s = 100 points and lands at y = 0; without the time scale it would
// stop at 50.
TEST(PhysicsWorld, DynamicBodiesMoveTheirNodeInScaledTimeAndStaticOnesFollowTheirNode) {
    PhysicsTestScene t;
    engine::Director::getInstance()->getScheduler()->setTimeScale(2.0f);
    Node* mover = t.circle(5, {100, 100}, 64, 64, 18);
    bodyOf(mover)->setVelocity({0, -200});
    Node* still = t.circle(5, {300, 300}, 16, 16, 108, false);
    bodyOf(still)->setVelocity({500, 500}); // ignored: static bodies do not move
    t.step(15);                             // 0.25 s unscaled, 0.5 s scaled
    EXPECT_NEAR(mover->getPositionY(), 0.0f, 1e-3f);
    EXPECT_EQ(still->getPosition(), Vec2(300, 300));
    EXPECT_TRUE(t.reports.empty());
    // The static body is where its node is at each step: moving the node onto the pickup touches it.
    still->setPosition(102, 2);
    // The pickup moves on by about 6.7 points in this step, to about (100, -6.7). That is some 8.9
    // from (102, 2), still within the reach of 5 + 5.
    t.step(1);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(PhysicsWorld, VelocityIsInScenePointsEvenUnderAScaledParent) {
    PhysicsTestScene t;
    Node* layer = Node::create();
    layer->setScale(2.0f);
    t.scene->addChild(layer);
    auto* body = PhysicsBody::createCircle(5);
    Node* n = t.add(body, {10, 10}, 1, 1, 0, layer);
    body->setVelocity({120, 0});
    t.step(60);
    // The node starts at world x = 20, its local 10 doubled by the layer. Were the velocity taken
    // in the layer's own units, it would end at 260 instead of 140.
    EXPECT_NEAR(n->convertToWorldSpaceAR({}).x, 20.0f + 120.0f, 1e-2f);
}

TEST(PhysicsWorld, EdgeBoxTouchesOnlyAlongItsEdges) {
    PhysicsTestScene t;
    t.add(PhysicsBody::createEdgeBox({540, 960}, {}, 1.0f), {270, 480}, 1, 1, 4);
    Node* shot = t.circle(10, {270, 480}, 4, 4, 9);
    bodyOf(shot)->setVelocity({0, 600});
    // From the centre to 10.5 points below the top edge: 469.5 points, 46 steps of 10.
    t.step(46);
    EXPECT_TRUE(t.reports.empty()) << "inside the frame nothing touches";
    // The edge is 1 wide and adds half of that to the shot's radius, so contact begins above y =
    // 949.5. Step 46 ends at 940 and step 47 at 950.
    t.step(1);
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0].tagA, 1);
}

TEST(PhysicsWorld, BodiesScaleWithTheirNodesWorldScale) {
    struct Case {
        const char* what;
        float nodeScale;
        float parentScale;
        float distance;
        bool touching;
    };
    // Radius 10 at scale 5 reaches 50; the other circle has radius 1.
    const Case cases[] = {
        {"node x5, inside", 5, 1, 50.5f, true},    {"node x5, outside", 5, 1, 51.5f, false},
        {"parent x5, inside", 1, 5, 50.5f, true},  {"parent x5, outside", 1, 5, 51.5f, false},
        {"unscaled, outside", 1, 1, 11.5f, false},
    };
    for (const Case& c : cases) {
        PhysicsTestScene t;
        Node* parent = Node::create();
        parent->setScale(c.parentScale);
        parent->setPosition(200, 200);
        t.scene->addChild(parent);
        Node* big = t.add(PhysicsBody::createCircle(10), {}, 128, 128, 9, parent);
        // Scaling after the body has joined the world still counts, as the step works with the
        // node's current scale. The probes at 50.5 and 51.5 straddle the reach of 10 * 5 + 1 = 51.
        big->setScale(c.nodeScale);
        t.circle(1, {200 + c.distance, 200}, 8, 8, 148, false);
        t.step(1);
        EXPECT_EQ(t.reports.size(), c.touching ? 1u : 0u) << c.what;
    }
}

TEST(PhysicsWorld, ShapesTurnWithTheirNode) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. Each case calls it to get a body of its own.
        PhysicsBody* (*make)();
        float rotation;
        Vec2 probe;
        bool touching;
    };
    auto offsetCircle = [] { return PhysicsBody::createCircle(5, {}, {20, 0}); };
    auto segment = [] { return PhysicsBody::createEdgeSegment({0, 0}, {100, 0}); };
    auto box = [] { return PhysicsBody::createEdgeBox({100, 50}); };
    // Node at (300, 300); rotations are clockwise.
    const Case cases[] = {
        {"offset circle turned a quarter", offsetCircle, 90, {300, 280}, true},
        {"offset circle, where it was before turning", offsetCircle, 90, {320, 300}, false},
        {"segment turned up", segment, -90, {300, 390}, true},
        {"segment, where it was before turning", segment, -90, {390, 300}, false},
        {"box on its side: top edge", box, 90, {300, 350}, true},
        {"box on its side: right edge", box, 90, {325, 300}, true},
        {"box on its side: inside, where its right edge was", box, 90, {349, 300}, false},
    };
    // The offset (20, 0) turned 90 degrees clockwise becomes (0, -20), hence the probe at (300,
    // 280). The 100 x 50 box on its side reaches 25 sideways and 50 up, so its right edge lies at
    // x = 325 and the probe at 349 is 24 away from it.
    for (const Case& c : cases) {
        PhysicsTestScene t;
        Node* n = t.add(c.make(), {300, 300}, 1, 1, 1);
        n->setRotation(c.rotation);
        t.circle(1, c.probe, 2, 1, 1, false);
        t.step(1);
        EXPECT_EQ(t.reports.size(), c.touching ? 1u : 0u) << c.what;
    }
}

TEST(PhysicsWorld, GravityAcceleratesDynamicBodiesThatWantIt) {
    PhysicsTestScene t;
    t.world->setGravity({0, -100});
    Node* falling = t.circle(5, {100, 500}, 1, 1, 0);
    bodyOf(falling)->setGravityEnabled(true);
    Node* floating = t.circle(5, {200, 500}, 2, 1, 0);
    Node* fixed = t.circle(5, {300, 500}, 3, 1, 0, false);
    bodyOf(fixed)->setGravityEnabled(true);
    t.step(60);
    EXPECT_NEAR(bodyOf(falling)->getVelocity().y, -100.0f, 1e-3f);
    // Velocity is updated before position in each step, so step k moves the body by k * 100 /
    // 3600. Over 60 steps the factors sum to 60 * 61 / 2 = 1830, a fall of about 50.83 where the
    // continuous formula gives 50. Updating the position first would give about 49.17 and fail the
    // tolerance.
    EXPECT_NEAR(falling->getPositionY(), 500.0f - 100.0f / 3600.0f * (60 * 61 / 2), 1e-2f);
    EXPECT_EQ(floating->getPosition(), Vec2(200, 500));
    // Static bodies stay put even with gravity enabled on them.
    EXPECT_EQ(fixed->getPosition(), Vec2(300, 500));
}

TEST(PhysicsWorld, DisabledBodyNeverReportsUntilEnabled) {
    PhysicsTestScene t;
    Node* a = t.circle(20, {100, 100}, 8, 8, 148, false);
    bodyOf(a)->setEnabled(false);
    Node* shot = t.circle(10, {50, 100}, 4, 4, 9);
    bodyOf(shot)->setVelocity({300, 0}); // passes through the disabled body
    // At 5 points a step the shot goes from x = 50 to 200, right across the disabled body.
    t.step(30);
    EXPECT_TRUE(t.reports.empty());
    // Enabling a body that already lies over another one starts a contact.
    shot->setPosition(100, 100);
    bodyOf(shot)->setVelocity({});
    // This step with the two bodies on the same spot shows that enabling, not the shot's arrival,
    // starts the contact below.
    t.step(1);
    EXPECT_TRUE(t.reports.empty());
    bodyOf(a)->setEnabled(true);
    t.step(1);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(PhysicsWorld, SteppingOffFreezesBodiesAndReports) {
    PhysicsTestScene t;
    Node* shot = t.circle(10, {100, 100}, 4, 4, 9);
    bodyOf(shot)->setVelocity({0, 60});
    t.circle(10, {100, 100}, 8, 8, 148, false);
    t.world->setStepping(false);
    t.step(30);
    EXPECT_EQ(shot->getPosition(), Vec2(100, 100));
    EXPECT_TRUE(t.reports.empty());
    t.world->setStepping(true);
    t.step(1);
    EXPECT_EQ(t.reports.size(), 1u);
    // One point beyond the start, not 31: the time spent with stepping off is not made up
    // afterwards.
    EXPECT_NEAR(shot->getPositionY(), 101.0f, 1e-4f);
}

// Contacts found in one step are delivered one after another, so a callback can destroy bodies
// whose own report is still waiting. Such a report must be dropped, while those of untouched pairs
// still arrive.
TEST(PhysicsWorld, ListenersMayRemoveNodesWhileContactsAreReported) {
    // Three pairs begin in the same step, in join order: (m1, b1), (m2, x), (m3, b3).
    struct Case {
        const char* what;
        bool removePair;
        bool removeThird;
        std::vector<int> expectedTags; // tag of the breakable in each report
    };
    const Case cases[] = {
        {"nothing removed", false, false, {101, 102, 103}},
        {"both nodes of the first pair", true, false, {101, 102, 103}},
        {"a third body's node", false, true, {101, 103}},
        {"both, and the third", true, true, {101, 103}},
    };
    for (const Case& c : cases) {
        PhysicsTestScene t;
        t.circle(10, {100, 100}, 4, 4, 9);
        Node* b1 = t.circle(10, {105, 100}, 101, 8, 148, false);
        t.circle(10, {100, 300}, 4, 4, 9);
        Node* x = t.circle(10, {105, 300}, 102, 8, 148, false);
        t.circle(10, {100, 500}, 4, 4, 9);
        t.circle(10, {105, 500}, 103, 8, 148, false);
        // Nothing else holds the nodes: removal destroys them at once, bodies included.
        engine::AutoreleasePool::getInstance()->clear();
        std::vector<int> seen;
        t.onContact = [&](engine::PhysicsContact& contact) {
            // The breakable joined after its missile, so it is node B, and its tag identifies the
            // pair.
            Node* other = contact.getNodeB();
            seen.push_back(other ? other->getTag() : -1);
            if (other == b1) {
                if (c.removePair) {
                    // The first missile has no variable of its own, so it is reached through the
                    // contact. Its report is already in `seen`, which is why 101 stays in the
                    // expected tags.
                    contact.getNodeA()->removeFromParent();
                    b1->removeFromParent();
                    EXPECT_EQ(contact.getNodeA(), nullptr) << "a destroyed node reads as null";
                }
                if (c.removeThird) {
                    x->removeFromParent();
                }
            }
        };
        t.step(1);
        EXPECT_EQ(seen, c.expectedTags) << c.what;
        t.step(5);
        EXPECT_EQ(seen, c.expectedTags) << c.what << ": no stale report later";
        const std::size_t removed = (c.removePair ? 2 : 0) + (c.removeThird ? 1 : 0);
        EXPECT_EQ(t.world->getBodyCount(), 6 - removed) << c.what;
    }
}

TEST(PhysicsWorld, RemovedNodesLeaveTheWorldAndRejoinWhenAddedAgain) {
    PhysicsTestScene t;
    Node* a = t.circle(10, {100, 100}, 4, 4, 9);
    t.circle(10, {100, 100}, 8, 8, 148, false);
    EXPECT_EQ(t.world->getBodyCount(), 2u);
    // Keeps the node alive while it has no parent. The matching release waits until the scene
    // holds the node again.
    a->retain();
    // Passing false skips the clean-up: the body leaves the world but stays on its node, ready to
    // rejoin.
    a->removeFromParent(false);
    EXPECT_EQ(t.world->getBodyCount(), 1u);
    t.step(3);
    EXPECT_TRUE(t.reports.empty());
    t.scene->addChild(a);
    a->release();
    EXPECT_EQ(t.world->getBodyCount(), 2u);
    t.step(1);
    EXPECT_EQ(t.reports.size(), 1u);
    // Clean-up takes the body out for good; replacing a body swaps it in the world.
    a->setPhysicsBody(PhysicsBody::createCircle(1));
    EXPECT_EQ(t.world->getBodyCount(), 2u);
    a->removeFromParent();
    EXPECT_EQ(t.world->getBodyCount(), 1u);
}

// Many circles and edges at random places: the first step must report exactly the overlapping
// pairs a brute-force check finds, and two runs from the same seed must report in the same order.
std::vector<PhysicsTestScene::Report> randomScene(uint32_t seed, std::set<std::pair<int, int>>* bruteForce) {
    PhysicsTestScene t;
    engine::Random& random = engine::Random::shared();
    random.seed(seed);
    struct Circle {
        Vec2 c;
        float r;
    };
    std::vector<Circle> circles;
    for (int i = 0; i < 300; ++i) {
        // Braces evaluate their values from left to right, so the random numbers are drawn in a
        // fixed order for a given seed.
        Circle c{{random.nextFloat(0, 540), random.nextFloat(0, 960)}, random.nextFloat(3, 30)};
        circles.push_back(c);
        // The index serves as tag. As tags run below 1000 and reports put the lower one first, the
        // pairs {i, j} and {i, 1000} below match the reports' order.
        Node* n = t.circle(c.r, c.c, i, 1, 1, i % 2 == 0);
        bodyOf(n)->setVelocity({random.nextFloat(-300, 300), random.nextFloat(-300, 300)});
    }
    // The bottom edge, as a segment at y = 0 with an edge width of 2.
    t.add(PhysicsBody::createEdgeSegment({-540, 0}, {540, 0}, {}, 2.0f), {270, 0}, 1000, 1, 1);
    // Two shots that flew far off still meet each other: the grid stretches instead of growing.
    t.circle(5, {100000, -100000}, 2000, 1, 1, false);
    t.circle(5, {100008, -100000}, 2001, 1, 1, false);
    if (bruteForce) {
        // These two are 8 apart with a reach of 10.
        bruteForce->insert({2000, 2001});
        for (int i = 0; i < 300; ++i) {
            for (int j = i + 1; j < 300; ++j) {
                const float reach = circles[i].r + circles[j].r;
                if ((circles[i].c - circles[j].c).lengthSquared() < reach * reach) {
                    bruteForce->insert({i, j});
                }
            }
            // Half the edge width of 2 adds 1 to the radius. Height alone decides, since the
            // segment spans x from -270 to 810 and the centres lie between 0 and 540.
            if (circles[i].c.y < circles[i].r + 1.0f) {
                bruteForce->insert({i, 1000});
            }
        }
        // Positions before the first move: stop everything for that step.
        for (Node* n : t.scene->getChildren()) {
            // This assumes that each child of the scene carries a body. Static bodies still meet
            // each other, so no pair is lost by it.
            bodyOf(n)->setDynamic(false);
        }
        t.step(1);
        return t.reports;
    }
    t.step(120);
    return t.reports;
}

TEST(PhysicsWorld, FindsEveryOverlapAndReportsDeterministically) {
    std::set<std::pair<int, int>> expected;
    auto first = randomScene(7, &expected);
    std::set<std::pair<int, int>> found;
    for (const auto& r : first) {
        found.insert({r.tagA, r.tagB});
    }
    // A set drops duplicates, so equal sizes mean that no pair was reported twice.
    EXPECT_EQ(found.size(), first.size()) << "each pair once";
    EXPECT_EQ(found, expected);
    // Guards against a seed with so few overlaps that the comparison would say little.
    EXPECT_GT(expected.size(), 20u);

    auto runA = randomScene(11, nullptr);
    auto runB = randomScene(11, nullptr);
    EXPECT_GT(runA.size(), expected.size());
    // Compares tags, frames and order, so a change in the order of delivery fails here even if the
    // pairs stay the same.
    EXPECT_EQ(runA, runB);
}

} // namespace

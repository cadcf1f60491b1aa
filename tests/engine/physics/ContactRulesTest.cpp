/*
 * Checks when two overlapping bodies produce a contact report and which listeners receive it. A
 * pair is reported if each body's category shares a bit with the other's contact-test mask, judged
 * once as the overlap begins. The tests place motionless bodies in a PhysicsTestScene, step a few
 * frames and compare what was recorded. The last one builds a second scene by hand and listens
 * there separately, to show that two worlds stepped together keep their contacts apart.
 */
#include "tests/engine/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using engine::PhysicsBody;
using engine::Vec2;

// The game's bodies: tag = category, with the contact-test bits each one carries.
struct BodyKind {
    const char* name;
    int category;
    // Tested against the other body's category: 108 is 64 + 32 + 8 + 4, so the ship asks for
    // pickups, enemy shots, breakables and missiles.
    uint32_t contactTest;
    enum Shape { Circle, Frame, BottomEdge } shape;
    float radius;
};

const BodyKind frame{"frame", 1, 4, BodyKind::Frame, 0};
const BodyKind bottomEdge{"bottom edge", 2, 64, BodyKind::BottomEdge, 0};
const BodyKind missile{"missile", 4, 9, BodyKind::Circle, 10};
const BodyKind boomerangBack{"returning boomerang", 4, 25, BodyKind::Circle, 20};
const BodyKind breakable{"breakable", 8, 148, BodyKind::Circle, 32};
const BodyKind ship{"ship", 16, 108, BodyKind::Circle, 26};
const BodyKind shipDown{"exploded ship", 16, 4, BodyKind::Circle, 26};
const BodyKind enemyShot{"enemy shot", 32, 272, BodyKind::Circle, 8};
const BodyKind pickup{"pickup", 64, 18, BodyKind::Circle, 25};
const BodyKind blast{"bomb blast", 128, 9, BodyKind::Circle, 13};

// The screen is 540 x 960; circles are placed where they touch the other body.
engine::Node* place(PhysicsTestScene& t, const BodyKind& kind, const Vec2& at) {
    // The category doubles as the node's tag, so a report's tags tell which kinds met. Edge kinds
    // have fixed positions and ignore `at`.
    switch (kind.shape) {
    case BodyKind::Frame:
        return t.add(PhysicsBody::createEdgeBox({540, 960}, {}, 1.0f), {270, 480}, kind.category,
                     kind.category, kind.contactTest);
    case BodyKind::BottomEdge:
        return t.add(PhysicsBody::createEdgeSegment({-540, 0}, {540, 0}, {}, 1.0f), {270, 0}, kind.category,
                     kind.category, kind.contactTest);
    case BodyKind::Circle:
        break;
    }
    return t.circle(kind.radius, at, kind.category, kind.category, kind.contactTest);
}

TEST(ContactRules, GameBodyPairsReportExactlyWhenBothMasksAgree) {
    struct Case {
        const BodyKind& first;
        const BodyKind& second;
        bool reported;
    };
    // The unreported pairs cover both ways to fail. Missile and ship agree on one side only: 4 &
    // 108 is 4, but 16 & 9 is 0. Enemy shot and frame agree on neither: 32 & 4 and 1 & 272 are
    // both 0.
    const Case cases[] = {
        {missile, frame, true},        {missile, breakable, true},     {boomerangBack, ship, true},
        {breakable, ship, true},       {blast, breakable, true},       {enemyShot, ship, true},
        {pickup, ship, true},          {pickup, bottomEdge, true},     {shipDown, boomerangBack, true},
        {enemyShot, frame, false},     {enemyShot, bottomEdge, false}, {missile, ship, false},
        {breakable, breakable, false}, {shipDown, breakable, false},   {shipDown, enemyShot, false},
        {pickup, frame, false},
    };
    for (const Case& c : cases) {
        PhysicsTestScene t;
        // A circle next to an edge sits on it; two circles sit on the same spot.
        const bool edge = c.second.shape != BodyKind::Circle;
        // Even the smallest circle, the enemy shot, crosses the edge line here: it reaches 955 + 8
        // = 963 at the top and 5 - 8 = -3 at the bottom.
        const Vec2 at = c.second.shape == BodyKind::Frame        ? Vec2{270, 955}
                        : c.second.shape == BodyKind::BottomEdge ? Vec2{270, 5}
                                                                 : Vec2{200, 300};
        place(t, c.first, at);
        // Two circles end up 5 apart, well within the smallest reach among these pairs, 8 + 26 =
        // 34.
        place(t, c.second, edge ? Vec2{} : at + Vec2{5, 0});
        // Ten steps rather than one, so that a lasting overlap reported again would push the count
        // above one.
        t.step(10);
        const std::string what = std::string(c.first.name) + " / " + c.second.name;
        if (!c.reported) {
            EXPECT_TRUE(t.reports.empty()) << what;
            continue;
        }
        // ASSERT leaves the test on a mismatch, so reports[0] is not read from an empty vector.
        ASSERT_EQ(t.reports.size(), 1u) << what;
        EXPECT_EQ(t.reports[0].tagA, std::min(c.first.category, c.second.category)) << what;
        EXPECT_EQ(t.reports[0].tagB, std::max(c.first.category, c.second.category)) << what;
        EXPECT_EQ(t.reports[0].frame, 0u) << what << ": reported in the first step";
    }
}

// At first only one side agrees: 16 & 148 is 16, but 8 & 4 is 0. The overlap counts as begun all
// the same, so the later mask of 108, which has the 8 bit, comes too late for it.
TEST(ContactRules, MasksAreJudgedWhenTheOverlapStarts) {
    PhysicsTestScene t;
    engine::Node* s = t.circle(26, {200, 300}, 16, 16, 4, false);
    t.circle(32, {210, 300}, 8, 8, 148, false);
    t.step(5);
    EXPECT_TRUE(t.reports.empty());
    // Re-arming the ship while it still overlaps does not make a contact begin...
    static_cast<PhysicsBody*>(s->getPhysicsBody())->setContactTestBitmask(108);
    t.step(5);
    EXPECT_TRUE(t.reports.empty());
    // ...leaving and coming back does.
    s->setPosition(400, 300);
    // The world has to see the pair apart in a step of its own; otherwise both moves fall between
    // two steps and the old overlap simply goes on.
    t.step(1);
    s->setPosition(200, 300);
    t.step(1);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(ContactRules, ReportsGoToListenersWithBothShapesBodiesAndNodes) {
    PhysicsTestScene t;
    engine::Node* a = t.circle(10, {100, 100}, 4, 4, 9);
    engine::Node* b = t.circle(30, {110, 100}, 8, 8, 148, false);
    // Set by the callback, so the test also fails if no contact arrives and the checks inside are
    // skipped.
    bool checked = false;
    t.onContact = [&](engine::PhysicsContact& contact) {
        EXPECT_EQ(contact.getNodeA(), a) << "the body that joined first is A";
        EXPECT_EQ(contact.getNodeB(), b);
        EXPECT_EQ(contact.getBodyA(), a->getPhysicsBody());
        EXPECT_EQ(contact.getShapeB()->getBody(), b->getPhysicsBody());
        EXPECT_EQ(contact.getShapeB()->getType(), engine::PhysicsShape::Type::Circle);
        EXPECT_FLOAT_EQ(contact.getShapeB()->getRadius(), 30.0f);
        EXPECT_EQ(contact.getType(), engine::Event::Type::PhysicsContact);
        checked = true;
    };
    t.step(1);
    EXPECT_TRUE(checked);
}

TEST(ContactRules, EachWorldReportsOnlyToTheListenersOfItsOwnScene) {
    // The running scene and the one fading in are both stepped; each has one overlapping pair.
    PhysicsTestScene t;
    t.circle(10, {100, 100}, 4, 4, 9);
    t.circle(30, {110, 100}, 8, 8, 148, false);

    engine::Scene* incoming = engine::Scene::create();
    engine::PhysicsWorld* incomingWorld = engine::PhysicsWorld::attachTo(incoming);
    incomingWorld->setGravity({0.0f, 0.0f});
    // The two circles of radius 20 lie 5 apart and their masks agree: 16 & 18 is 16 and 64 & 108
    // is 64.
    for (const auto& [tag, category, test, x] :
         std::vector<std::tuple<int, uint32_t, uint32_t, float>>{{16, 16, 108, 300}, {64, 64, 18, 305}}) {
        auto* body = PhysicsBody::createCircle(20);
        body->setCategoryBitmask(category);
        body->setContactTestBitmask(test);
        body->setGravityEnabled(false);
        engine::Node* node = engine::Node::create();
        node->setTag(tag);
        node->setPosition(x, 300);
        node->setPhysicsBody(body);
        incoming->addChild(node);
    }
    std::vector<std::pair<int, int>> incomingReports;
    auto* own = engine::EventListenerPhysicsContact::create();
    own->onContactBegin = [&incomingReports](engine::PhysicsContact& contact) {
        // Kept in A, B order without sorting, so the expected {16, 64} also relies on tag 16
        // having joined first.
        incomingReports.emplace_back(contact.getNodeA()->getTag(), contact.getNodeB()->getTag());
        return true;
    };
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(own, incoming);
    // A listener of fixed priority belongs to no scene, so no world reports to it.
    int unbound = 0;
    auto* fixed = engine::EventListenerPhysicsContact::create();
    fixed->onContactBegin = [&unbound](engine::PhysicsContact&) {
        ++unbound;
        return true;
    };
    dispatcher->addEventListenerWithFixedPriority(fixed, 1);

    engine::Director::getInstance()->replaceScene(incoming, 1.0f);
    t.step(3);
    // Three frames are about 0.05 s of a 1 s transition, so both scenes should still be live;
    // otherwise the counts below would prove little.
    ASSERT_TRUE(engine::Director::getInstance()->isTransitionRunning());
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(std::make_pair(t.reports[0].tagA, t.reports[0].tagB), std::make_pair(4, 8));
    EXPECT_EQ(incomingReports, (std::vector<std::pair<int, int>>{{16, 64}}));
    EXPECT_EQ(unbound, 0);
    // This listener is tied to no node and its callback refers to the local `unbound`, so it is
    // taken out before that variable goes.
    dispatcher->removeEventListener(fixed);
}

} // namespace

/*
 * Checks object lifetime, the shared random generator and affine transforms. Two small Ref
 * subclasses count their live instances in statics, so a test can see when the pool or a RefPtr
 * destroys an object. The statics and the shared pool outlive a test, so the lifetime tests reset
 * Probe::live first and drain the pool themselves.
 */
#include "engine/base/AffineTransform.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Create.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace engine;

class Probe : public Ref {
public:
    static int live;
    Probe() { ++live; }
    ~Probe() override { --live; }
    bool init(bool ok) { return ok; }
};
int Probe::live = 0;

TEST(Base, CreateHandsTheObjectToThePoolOrYieldsNullOnFailedInit) {
    Probe::live = 0;
    Probe* p = createObject<Probe>(true);
    ASSERT_NE(p, nullptr);
    // The single reference is the pool's, so p on its own stays valid only until the next clear().
    EXPECT_EQ(p->getReferenceCount(), 1u);
    EXPECT_TRUE(AutoreleasePool::getInstance()->contains(p));
    EXPECT_EQ(createObject<Probe>(false), nullptr);
    EXPECT_EQ(Probe::live, 1) << "the failed one is already destroyed";
    {
        RefPtr<Probe> kept(p);
        EXPECT_EQ(p->getReferenceCount(), 2u);
        // Draining drops the pool's reference: the count goes from 2 to 1 and kept alone holds the
        // object.
        AutoreleasePool::getInstance()->clear();
        EXPECT_EQ(Probe::live, 1);
        // A move hands the reference over; a count of 2 afterwards would mean it had been copied.
        RefPtr<Probe> moved = std::move(kept);
        EXPECT_EQ(p->getReferenceCount(), 1u);
    }
    EXPECT_EQ(Probe::live, 0);
}

class Chain : public Ref {
public:
    static int live;
    Chain() { ++live; }
    ~Chain() override {
        --live;
        // Autoreleasing from a destructor while the pool drains must not be lost or freed twice.
        (new Probe())->autorelease();
    }
};
int Chain::live = 0;

TEST(Base, ObjectsAutoreleasedWhileDrainingWaitForTheNextDrain) {
    Probe::live = 0;
    (new Chain())->autorelease();
    // The first drain destroys the Chain, whose destructor puts a Probe into the pool being
    // drained. That Probe must survive until the second clear().
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Chain::live, 0);
    EXPECT_EQ(Probe::live, 1);
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::live, 0);
}

TEST(Base, RandomIsReproducibleFromItsSeedAndStaysInRange) {
    Random& r = Random::shared();
    r.seed(42);
    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(r.next());
    }
    r.seed(42);
    for (uint32_t v : first) {
        EXPECT_EQ(r.next(), v);
    }
    r.seed(5489u);
    EXPECT_EQ(r.next(), 3499211612u) << "standard MT19937 output for the default seed";
    // Results -1, 0 and 1 land in slots 0, 1 and 2. An even spread of 3000 draws is 1000 each, so
    // 800 leaves room.
    int seen[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        const int v = r.nextInt(-1, 1);
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        ++seen[v + 1];
        const float f = r.nextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
    for (int count : seen) {
        EXPECT_GT(count, 800);
    }
    EXPECT_EQ(r.nextInt(5, 5), 5);
    // With the upper bound below the lower one, the lower bound comes back.
    EXPECT_EQ(r.nextInt(5, 2), 5);
}

TEST(Base, TransformInverseAndComposition) {
    AffineTransform t = AffineTransform::translation(10, 5) * AffineTransform::rotationDegrees(30) *
                        AffineTransform::scaling(2, 3);
    const Vec2 p{7, -4};
    EXPECT_TRUE(t.inverted().apply(t.apply(p)).fuzzyEquals(p, 1e-4f));
    EXPECT_TRUE(AffineTransform::rotationDegrees(90).apply(Vec2{1, 0}).fuzzyEquals(Vec2{0, -1}, 1e-6f))
        << "positive angles turn clockwise";
    // A zero scale on x flattens the plane to a line, which cannot be undone.
    EXPECT_FALSE(AffineTransform::scaling(0, 1).isInvertible());
}

} // namespace

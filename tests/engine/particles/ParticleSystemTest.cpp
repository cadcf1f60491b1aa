/*
 * Checks the particle system against values that can be worked out by hand, from the motion of a
 * single particle to whole bursts and backgrounds. A test turns a ParticleDefinition into a system
 * or creates an explosion, then either calls update itself, often through advance, or adds the
 * system to a running scene and lets the harness step frames. Results are read from the live
 * particles, or from RecordingRenderer where the drawn place, blend or texture coordinates matter.
 * The harness has to exist before a system is created.
 */
#include "engine/particles/ParticleSystem.h"
#include "engine/base/Random.h"
#include "engine/particles/ParticleExplosion.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::ParticleDefinition;
using engine::ParticleSystem;
using engine::Vec2;

// One particle at a time with no randomness, so its path can be computed by hand.
ParticleDefinition single() {
    // At 1000 particles a second one is due after a millisecond, and the limit of 1 holds back the
    // rest until it dies. Halfway through the one-second life the size is 10 + (30 - 10) / 2 = 20
    // and the alpha is 0.5.
    ParticleDefinition d;
    d.maxParticles = 1;
    d.emissionRate = 1000.0f;
    d.life = 1.0f;
    d.startSize = 10.0f;
    d.endSize = 30.0f;
    d.startColor = {1, 1, 1, 1};
    d.endColor = {1, 1, 1, 0};
    return d;
}

// The half step taken off the end keeps rounding in the summed t from adding or dropping an
// update: 0.1 s in steps of 0.01 runs while t is below 0.095, which gives 10 updates.
void advance(ParticleSystem& s, float seconds, float step = 0.01f) {
    for (float t = 0.0f; t < seconds - step * 0.5f; t += step) {
        s.update(step);
    }
}

// Compares each mode with its closed formula after half a second: one update of 0.01 s, then 49
// more. The system is in no scene, so only the calls made here move its clock.
TEST(ParticleSystem, ParticlesFollowTheirModeAndInterpolateOverTheirLife) {
    struct Case {
        const char* what;
        ParticleDefinition d;
        Vec2 expectedOffset; // after 0.5 s
    };
    // Rising at 100 for 0.5 s gives 50, and the pull of -40 takes off 40 * 0.25 / 2 = 5, so the
    // particle ends 45 above its origin.
    ParticleDefinition gravity = single();
    gravity.speed = 100.0f;
    gravity.angle = 90.0f; // up
    gravity.gravity = {0.0f, -40.0f};
    ParticleDefinition radial = single();
    radial.speed = 100.0f;
    radial.angle = 0.0f;
    radial.radialAccel = 80.0f; // along the way it flies: s = v t + a t^2 / 2
    // The radius shrinks from 100 to 0 over the life, so it is 50 at half time; 0.785398 is 45
    // degrees in radians.
    ParticleDefinition radius = single();
    radius.mode = ParticleDefinition::Mode::Radius;
    radius.startRadius = 100.0f;
    radius.endRadius = 0.0f;
    radius.rotatePerSecond = 90.0f; // 45 degrees after half a second, at half the radius
    const Case cases[] = {
        {"gravity", gravity, {0.0f, 50.0f - 5.0f}},
        {"radial acceleration", radial, {50.0f + 10.0f, 0.0f}},
        {"radius", radius, {50.0f * std::cos(0.785398f), 50.0f * std::sin(0.785398f)}},
    };
    for (const Case& c : cases) {
        testsupport::EngineHarness harness;
        engine::RefPtr<ParticleSystem> s(ParticleSystem::createWithDefinition(c.d));
        s->setPosition(200, 300);
        s->update(0.0f); // nothing is due yet
        EXPECT_EQ(s->getParticleCount(), 0u) << c.what;
        s->update(0.01f);
        ASSERT_EQ(s->getParticleCount(), 1u) << c.what;
        advance(*s, 0.49f);
        const ParticleSystem::Particle& p = s->getParticles()[0];
        EXPECT_EQ(p.origin, Vec2(200, 300)) << c.what << ": free particles start at the emitter in the scene";
        EXPECT_NEAR(p.offset.x, c.expectedOffset.x, 1.0f) << c.what;
        EXPECT_NEAR(p.offset.y, c.expectedOffset.y, 1.0f) << c.what;
        EXPECT_NEAR(p.size, 20.0f, 0.01f) << c.what;
        EXPECT_NEAR(p.color.a, 0.5f, 0.01f) << c.what;
        // Brings the total to 1.03 s, just past the one-second life, so the replacement is at most
        // a few hundredths old and has over 0.95 s left.
        advance(*s, 0.53f);
        // The particle died after 1.0 s of life; the full system emitted its replacement since.
        ASSERT_EQ(s->getParticleCount(), 1u) << c.what;
        EXPECT_GT(s->getParticles()[0].timeToLive, 0.95f) << c.what;
    }
}

// Follows one explosion from burst to removal by counting frames. At double speed a frame is worth
// 1/30 s: 3 frames are 0.1 s, the 42 up to the first parent check are 1.4 s, and the 50 up to the
// second are about 1.67 s, on either side of the longest life of 1.5 s.
TEST(ParticleSystem, ExplosionIsEmittedIn100MsAndRemovesItselfAfterItsLifetime) {
    testsupport::EngineHarness harness;
    engine::Scene* scene = engine::Scene::create();
    harness.run(scene);
    engine::Director::getInstance()->getScheduler()->setTimeScale(2.0f);
    auto* blast = engine::ParticleExplosion::createWithTotalParticles(300);
    blast->setSpeed(180.0f);
    blast->setLife(0.5f);
    // A variance larger than the life itself spreads lives up to 1.5 s and, at the other end,
    // below zero, so the count after the burst can be bounded but not foretold.
    blast->setLifeVar(1.0f);
    blast->setStartSize(20.0f);
    blast->setStartSizeVar(0.0f);
    blast->setEndSize(20.0f);
    blast->setDirectionOriented(true);
    blast->setPosition(270, 480);
    scene->addChild(blast);
    // Holds a reference of the test's own, because the blast takes itself out of the scene and is
    // still read afterwards.
    engine::RefPtr<ParticleSystem> watch(blast);

    harness.stepFrames(3); // 0.1 s of scaled time: 300 emitted, a third of them with no life at all
    const std::size_t afterBurst = blast->getParticleCount();
    EXPECT_GT(afterBurst, 150u);
    EXPECT_LE(afterBurst, 300u);
    EXPECT_FALSE(blast->isActive()) << "the burst is over";
    harness.stepFrames(1);
    EXPECT_LE(blast->getParticleCount(), afterBurst) << "nothing more is emitted";
    // Particles went every way.
    int quadrants[4] = {0, 0, 0, 0};
    for (const auto& p : blast->getParticles()) {
        // Bit 0 is set for motion to the right and bit 1 for motion upwards, so a velocity of (-3,
        // 5) counts in quadrant 2.
        ++quadrants[(p.velocity.x > 0 ? 1 : 0) + (p.velocity.y > 0 ? 2 : 0)];
    }
    for (int q : quadrants) {
        EXPECT_GT(q, 25);
    }
    // The longest life is 1.5 s (scaled): 45 frames at double speed, counted from the first emission.
    harness.stepFrames(38);
    EXPECT_EQ(blast->getParent(), scene) << "still alive: particles left";
    harness.stepFrames(8);
    EXPECT_EQ(blast->getParent(), nullptr);
    EXPECT_EQ(blast->getParticleCount(), 0u);
}

// At 100 a second, 0.1 s yields about 10 particles. Half a second after the stop the oldest is
// about 0.6 s old, so the count must not have changed; after another half second even the youngest
// has used up its one second.
TEST(ParticleSystem, StopSystemEndsEmissionButLetsParticlesLive) {
    testsupport::EngineHarness harness;
    ParticleDefinition d = single();
    d.maxParticles = 50;
    d.emissionRate = 100.0f;
    d.endSize = -1.0f;
    engine::RefPtr<ParticleSystem> s(ParticleSystem::createWithDefinition(d));
    advance(*s, 0.1f);
    const std::size_t live = s->getParticleCount();
    EXPECT_NEAR(double(live), 10.0, 1.0);
    EXPECT_FLOAT_EQ(s->getParticles()[0].size, 10.0f) << "a negative end size keeps the start size";
    s->stopSystem();
    EXPECT_FALSE(s->isActive());
    advance(*s, 0.5f);
    EXPECT_EQ(s->getParticleCount(), live);
    advance(*s, 0.5f);
    EXPECT_EQ(s->getParticleCount(), 0u);
    s->resetSystem();
    EXPECT_TRUE(s->isActive());
    // New particles take the speed set now.
    s->setSpeed(600.0f);
    advance(*s, 0.02f);
    ASSERT_GT(s->getParticleCount(), 0u);
    EXPECT_FLOAT_EQ(s->getParticles()[0].velocity.length(), 600.0f);
}

// Flattens five values of each particle into one list, so comparing two lists compares the number
// of particles, their order and the values exactly.
TEST(ParticleSystem, SameSeedSameParticles) {
    auto run = [](uint32_t seed) {
        testsupport::EngineHarness harness;
        engine::Random::shared().seed(seed);
        auto* s = engine::ParticleExplosion::createWithTotalParticles(100);
        advance(*s, 0.3f);
        std::vector<float> state;
        for (const auto& p : s->getParticles()) {
            state.insert(state.end(), {p.position().x, p.position().y, p.size, p.color.a, p.timeToLive});
        }
        return state;
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

/// Keeps every quad drawn, to read where particles end up on screen.
class RecordingRenderer : public engine::Renderer {
public:
    struct Quad {
        Vec2 centre;
        engine::BlendMode blend;
        engine::Color4B color;
        std::vector<std::pair<float, float>> uv;
    };
    void beginFrame(const engine::RenderFrame&) override { quads.clear(); }
    // Takes the vertices four at a time and ignores the indices, so it suits batches made only of
    // quads: 8 vertices give entries from i = 0 and i = 4. Vertices i and i + 3 count as opposite
    // corners, whose midpoint is the centre even of a turned quad.
    void drawTriangles(const engine::Texture*, engine::BlendMode blend, const engine::Vertex* v,
                       std::size_t count, const uint16_t*, std::size_t) override {
        for (std::size_t i = 0; i + 3 < count; i += 4) {
            quads.push_back({Vec2{(v[i].x + v[i + 3].x) * 0.5f, (v[i].y + v[i + 3].y) * 0.5f},
                             blend,
                             v[i].color,
                             {{v[i].u, v[i].v},
                              {v[i + 1].u, v[i + 1].v},
                              {v[i + 2].u, v[i + 2].v},
                              {v[i + 3].u, v[i + 3].v}}});
        }
    }
    void endFrame() override {}
    std::vector<Quad> quads;
};

// Draws the same particle before and after each move. Free ignores both moves, Relative follows
// only the parent, and Grouped follows both, going from (100, 100) to (150, 100) and on to (150,
// 130). No frame is stepped between the moves, so drawing alone must account for them.
TEST(ParticleSystem, PositionTypeDecidesWhetherParticlesFollowTheEmitter) {
    struct Case {
        ParticleSystem::PositionType type;
        Vec2 afterEmitterMove;
        Vec2 afterParentMove;
    };
    // Emitted at (100, 100) in the scene; then the emitter moves by (50, 0) in its parent, then the
    // parent moves by (0, 30).
    const Case cases[] = {
        {ParticleSystem::PositionType::Free, {100, 100}, {100, 100}},
        {ParticleSystem::PositionType::Relative, {100, 100}, {100, 130}},
        {ParticleSystem::PositionType::Grouped, {150, 100}, {150, 130}},
    };
    for (const Case& c : cases) {
        testsupport::EngineHarness harness;
        engine::Scene* scene = engine::Scene::create();
        harness.run(scene);
        engine::Node* parent = engine::Node::create();
        scene->addChild(parent);
        ParticleDefinition d = single();
        d.life = 100.0f;
        d.blendDestination = 1;
        d.startColor = {1, 0.5f, 0, 1};
        d.endColor = d.startColor;
        ParticleSystem* s = ParticleSystem::createWithDefinition(d);
        s->setPositionType(c.type);
        s->setPosition(100, 100);
        parent->addChild(s);
        harness.stepFrames(1);
        ASSERT_EQ(s->getParticleCount(), 1u);

        RecordingRenderer renderer;
        // Draws the scene afresh and returns the centre of the first quad. The point (-1, -1)
        // stands for an empty frame and matches none of the expected places.
        auto drawnAt = [&] {
            renderer.beginFrame({});
            scene->visit(renderer, engine::AffineTransform::identity(), 255, engine::Color3B::white());
            return renderer.quads.empty() ? Vec2{-1, -1} : renderer.quads[0].centre;
        };
        EXPECT_TRUE(drawnAt().fuzzyEquals({100, 100}, 0.01f));
        EXPECT_EQ(renderer.quads[0].blend, engine::BlendMode::Additive);
        EXPECT_EQ(renderer.quads[0].color, engine::Color4B(255, 128, 0, 255));
        s->setPosition(150, 100);
        EXPECT_TRUE(drawnAt().fuzzyEquals(c.afterEmitterMove, 0.01f)) << int(c.type);
        parent->setPosition(0, 30);
        EXPECT_TRUE(drawnAt().fuzzyEquals(c.afterParentMove, 0.01f)) << int(c.type);
    }
}

// Draws one frame as a sprite and as a particle and compares the corners' texture coordinates in
// order. The sprite is added first, so its quad is expected first. At 40 by 20 the frame is not
// square, so exchanged sides would show.
TEST(ParticleSystem, SpriteFrameParticlesShowTheFrameLikeASpriteDoes) {
    for (bool rotated : {false, true}) {
        testsupport::EngineHarness harness;
        engine::Scene* scene = engine::Scene::create();
        harness.run(scene);
        engine::Texture* sheet = engine::Texture::createWithSize("sheet", 256, 128);
        engine::SpriteFrame* frame =
            engine::SpriteFrame::create(sheet, engine::Rect{32, 16, 40, 20}, rotated);
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame);
        scene->addChild(sprite);
        ParticleDefinition d = single();
        d.life = 100.0f;
        ParticleSystem* s = ParticleSystem::createWithDefinition(d);
        s->setSpriteFrame(frame);
        scene->addChild(s);
        harness.stepFrames(1);
        RecordingRenderer renderer;
        scene->visit(renderer, engine::AffineTransform::identity(), 255, engine::Color3B::white());
        ASSERT_EQ(renderer.quads.size(), 2u);
        EXPECT_EQ(renderer.quads[1].uv, renderer.quads[0].uv) << (rotated ? "rotated" : "upright");
    }
}

// A galaxy-like field: emitted across the top, falling slowly, long-lived.
ParticleDefinition galaxyLike() {
    ParticleDefinition d;
    d.maxParticles = 480;
    d.angle = 270.0f;
    d.angleVar = 3.0f;
    d.speed = 270.0f;
    d.speedVar = 190.0f;
    d.life = 14.0f;
    d.startSize = 7.0f;
    d.endSize = 7.0f;
    d.posVar = {270.0f, 0.0f};
    return d;
}

TEST(ParticleSystem, PreAdvancedBackgroundIsFullOfParticlesInItsFirstFrame) {
    testsupport::EngineHarness::Options options;
    options.assetRoot = std::string(PYRELITH_SOURCE_DIR) + "/assets";
    testsupport::EngineHarness harness(options);
    engine::Scene* scene = engine::Scene::create();
    harness.run(scene);

    auto check = [&](ParticleSystem* s, const std::string& what) {
        ASSERT_NE(s, nullptr) << what;
        s->setPosition(270, 970);
        s->setPosVar({270, 0});
        s->setBlendAdditive(false);
        // 100 updates of 0.02 s are 2 s, in which a particle at the average speed of 270 falls
        // 540, from 970 to 430, well below the 700 asked for further down.
        for (int i = 0; i < 100; ++i) {
            s->update(0.02f);
        }
        scene->addChild(s, 0);
        harness.stepFrames(1);
        EXPECT_GT(s->getParticleCount(), 30u) << what;
        float lowest = 1e9f, left = 1e9f, right = -1e9f;
        for (const auto& p : s->getParticles()) {
            lowest = std::min(lowest, p.position().y);
            left = std::min(left, p.position().x);
            right = std::max(right, p.position().x);
        }
        EXPECT_LT(lowest, 700.0f) << what << ": the oldest stars have fallen a long way";
        EXPECT_LT(left, 100.0f) << what;
        EXPECT_GT(right, 440.0f) << what;
    };
    check(ParticleSystem::createWithDefinition(galaxyLike()), "galaxy-like definition");
    // The game's own background, when the asset is there.
    if (engine::FileUtils::getInstance()->isFileExist("particles_galaxy.plist")) {
        check(ParticleSystem::create("particles_galaxy.plist"), "particles_galaxy.plist");
    }
    for (const char* name : {"particles.plist", "particles_comet.plist"}) {
        if (engine::FileUtils::getInstance()->isFileExist(name)) {
            engine::RefPtr<ParticleSystem> s(ParticleSystem::create(name));
            ASSERT_NE(s.get(), nullptr) << name;
            advance(*s, 1.0f, 1.0f / 60.0f);
            EXPECT_GT(s->getParticleCount(), 0u) << name;
        }
    }
}

} // namespace

namespace {

// A system given a generator of its own draws its variances from it and leaves the shared one
// alone; the same values from the same seed either way.
TEST(ParticleSystem, AGeneratorOfItsOwnLeavesTheSharedOneAlone) {
    testsupport::EngineHarness harness;
    ParticleDefinition d = single();
    d.maxParticles = 20;
    d.lifeVar = 0.5f;
    d.posVar = {40.0f, 10.0f};
    // Null selects the shared generator. It is chosen before the first update, because emission,
    // which draws the variances, happens during updates.
    auto firstPosition = [&](engine::Random* own) {
        engine::RefPtr<ParticleSystem> s(ParticleSystem::createWithDefinition(d));
        s->setRandom(own);
        advance(*s, 0.05f);
        return s->getParticleCount() > 0 ? s->getParticles().front().position() : Vec2{};
    };
    engine::Random::shared().seed(9);
    const Vec2 shared = firstPosition(nullptr);
    engine::Random::shared().seed(9);
    // Peeks at the next shared number through a copy, which leaves the shared generator where it
    // was; after the run with own, that number must still come next.
    const uint32_t untouched = engine::Random(engine::Random::shared()).next();
    engine::Random own;
    own.seed(9);
    EXPECT_EQ(firstPosition(&own), shared);
    EXPECT_EQ(engine::Random::shared().next(), untouched);
}

} // namespace

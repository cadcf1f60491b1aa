/*
 * Checks how a particle plist becomes a ParticleDefinition. One full document is compared field by
 * field, a table of faulty ones must be refused with a telling error and an untouched output, and
 * files on disk must fail with a null system and a report naming the file. The first two tests
 * call the parser directly with text; the last goes through ParticleSystem::create and needs the
 * engine harness.
 */
#include "engine/particles/ParticleDefinition.h"
#include "engine/base/ErrorLog.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using engine::ParticleDefinition;

// Puts the given keys into the dictionary of an otherwise complete plist, so each case spells out
// its keys and values alone.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

TEST(ParticleDefinition, ReadsEveryKeyOfAParticlePlist) {
    // Each quantity differs from its own variance, as in speed 200 and 50, so a mix-up of the two
    // would show in the comparisons below.
    const std::string xml = plist(R"(
        <key>maxParticles</key><integer>120</integer>
        <key>duration</key><real>2.5</real>
        <key>emitterType</key><integer>1</integer>
        <key>angle</key><real>270</real><key>angleVariance</key><real>3</real>
        <key>speed</key><real>200</real><key>speedVariance</key><real>50</real>
        <key>gravityx</key><real>1</real><key>gravityy</key><real>-2</real>
        <key>radialAcceleration</key><real>5</real><key>radialAccelVariance</key><real>6</real>
        <key>tangentialAcceleration</key><real>7</real><key>tangentialAccelVariance</key><real>8</real>
        <key>particleLifespan</key><real>4</real><key>particleLifespanVariance</key><real>0.5</real>
        <key>startParticleSize</key><real>20</real><key>startParticleSizeVariance</key><real>2</real>
        <key>finishParticleSize</key><real>-1</real><key>finishParticleSizeVariance</key><real>1</real>
        <key>rotationStart</key><real>10</real><key>rotationStartVariance</key><real>11</real>
        <key>rotationEnd</key><real>12</real><key>rotationEndVariance</key><real>13</real>
        <key>startColorRed</key><real>0.1</real><key>startColorGreen</key><real>0.2</real>
        <key>startColorBlue</key><real>0.3</real><key>startColorAlpha</key><real>0.4</real>
        <key>startColorVarianceRed</key><real>0.05</real><key>startColorVarianceAlpha</key><real>0.06</real>
        <key>finishColorRed</key><real>0.5</real><key>finishColorGreen</key><real>0.6</real>
        <key>finishColorBlue</key><real>0.7</real><key>finishColorAlpha</key><real>0</real>
        <key>finishColorVarianceBlue</key><real>0.07</real>
        <key>sourcePositionx</key><real>160</real><key>sourcePositiony</key><real>240</real>
        <key>sourcePositionVariancex</key><real>30</real><key>sourcePositionVariancey</key><real>40</real>
        <key>maxRadius</key><real>100</real><key>maxRadiusVariance</key><real>9</real>
        <key>minRadius</key><real>4</real><key>minRadiusVariance</key><real>1</real>
        <key>rotatePerSecond</key><real>90</real><key>rotatePerSecondVariance</key><real>15</real>
        <key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>
        <key>textureImageData</key><string>H4sIAAAA</string>
        <key>textureFileName</key><string>star_particle.png</string>
    )");
    ParticleDefinition d;
    std::string error;
    ASSERT_TRUE(ParticleDefinition::parse(xml, d, error)) << error;
    EXPECT_EQ(d.maxParticles, 120);
    EXPECT_FLOAT_EQ(d.duration, 2.5f);
    // The integer 1 under emitterType selects the radius mode.
    EXPECT_EQ(d.mode, ParticleDefinition::Mode::Radius);
    EXPECT_FLOAT_EQ(d.angle, 270);
    EXPECT_FLOAT_EQ(d.angleVar, 3);
    EXPECT_FLOAT_EQ(d.speed, 200);
    EXPECT_FLOAT_EQ(d.speedVar, 50);
    // The two keys gravityx and gravityy are joined into one vector; the source position and its
    // variance work the same way.
    EXPECT_EQ(d.gravity, engine::Vec2(1, -2));
    EXPECT_FLOAT_EQ(d.radialAccel, 5);
    EXPECT_FLOAT_EQ(d.radialAccelVar, 6);
    EXPECT_FLOAT_EQ(d.tangentialAccel, 7);
    EXPECT_FLOAT_EQ(d.tangentialAccelVar, 8);
    EXPECT_FLOAT_EQ(d.life, 4);
    EXPECT_FLOAT_EQ(d.lifeVar, 0.5f);
    EXPECT_FLOAT_EQ(d.startSize, 20);
    EXPECT_FLOAT_EQ(d.startSizeVar, 2);
    // A negative finish size is kept as read. Its meaning, to stay at the start size, is applied
    // later by the particle system.
    EXPECT_FLOAT_EQ(d.endSize, -1);
    EXPECT_FLOAT_EQ(d.endSizeVar, 1);
    // The file's rotation keys fill the spin fields; rotatePerSecond is a separate value that
    // belongs to the radius mode.
    EXPECT_FLOAT_EQ(d.startSpin, 10);
    EXPECT_FLOAT_EQ(d.startSpinVar, 11);
    EXPECT_FLOAT_EQ(d.endSpin, 12);
    EXPECT_FLOAT_EQ(d.endSpinVar, 13);
    EXPECT_EQ(d.startColor, engine::Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    // The document gives no variance for green and blue, so those stay at 0 while red and alpha
    // are read.
    EXPECT_EQ(d.startColorVar, engine::Color4F(0.05f, 0, 0, 0.06f));
    EXPECT_EQ(d.endColor, engine::Color4F(0.5f, 0.6f, 0.7f, 0));
    EXPECT_EQ(d.endColorVar, engine::Color4F(0, 0, 0.07f, 0));
    EXPECT_EQ(d.sourcePosition, engine::Vec2(160, 240));
    EXPECT_EQ(d.posVar, engine::Vec2(30, 40));
    // The larger radius is the start and the smaller one the end: 100 shrinking to 4 here.
    EXPECT_FLOAT_EQ(d.startRadius, 100);
    EXPECT_FLOAT_EQ(d.startRadiusVar, 9);
    EXPECT_FLOAT_EQ(d.endRadius, 4);
    EXPECT_FLOAT_EQ(d.endRadiusVar, 1);
    EXPECT_FLOAT_EQ(d.rotatePerSecond, 90);
    EXPECT_FLOAT_EQ(d.rotatePerSecondVar, 15);
    // The blend pair 770 and 1 from the document must be recognised as additive.
    EXPECT_TRUE(d.isAdditive());
    // The document also carries textureImageData; its presence must neither fail the parse nor
    // replace the file name.
    EXPECT_EQ(d.textureFileName, "star_particle.png");
    // A negative rate marks the value as not given, so it can be told apart from a real rate.
    EXPECT_LT(d.emissionRate, 0.0f) << "not in the file: derived from maxParticles and life";
}

TEST(ParticleDefinition, RefusesMalformedFilesAndSaysWhy) {
    // errorFragment is a part of the message that must appear, in most cases the key at fault, so
    // a refusal for some other reason does not pass.
    struct Case {
        const char* what;
        std::string xml;
        const char* errorFragment;
    };
    // The later cases carry a valid maxParticles of 10, so the refusal has to come from the fault
    // under test and not from a missing count. The count is bounded at both ends: 0 and 50000000
    // are both refused. The text nan needs a check of its own, since common number parsers accept
    // it.
    const Case cases[] = {
        {"not XML", "<plist><dict><key>maxParticles", "XML"},
        {"no dictionary", "<?xml version=\"1.0\"?><plist><array/></plist>", "dict"},
        {"no particle count", plist("<key>speed</key><real>3</real>"), "maxParticles"},
        {"zero particles", plist("<key>maxParticles</key><integer>0</integer>"), "maxParticles"},
        {"absurd particle count", plist("<key>maxParticles</key><integer>50000000</integer>"),
         "maxParticles"},
        {"text for a number",
         plist("<key>maxParticles</key><integer>10</integer><key>speed</key><string>fast</string>"), "speed"},
        {"not finite", plist("<key>maxParticles</key><integer>10</integer><key>angle</key><real>nan</real>"),
         "angle"},
        {"unknown emitter",
         plist("<key>maxParticles</key><integer>10</integer><key>emitterType</key><integer>2</integer>"),
         "emitterType"},
        {"value without a key", plist("<key>maxParticles</key><integer>10</integer><real>3</real>"),
         "without a key"},
    };
    for (const Case& c : cases) {
        ParticleDefinition d;
        // A marker to detect partial output. The case without a particle count has speed 3 in its
        // text, so a parser that stored values while reading would leave 3 here instead of 42.
        d.speed = 42.0f;
        std::string error;
        EXPECT_FALSE(ParticleDefinition::parse(c.xml, d, error)) << c.what;
        // The message is matched by fragment, which leaves its wording free to change as long as
        // the key or the kind of fault stays in it.
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.what << ": " << error;
        EXPECT_FLOAT_EQ(d.speed, 42.0f) << c.what << ": the output is left alone";
    }
}

TEST(ParticleDefinition, MissingOrCorruptFilesAreReportedWithTheirName) {
    testsupport::EngineHarness harness;
    const std::string corrupt = harness.writablePath() + "/broken.plist";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before create() reads it. The text is well-formed XML; the count of -4 is what makes it
    // invalid.
    std::ofstream(corrupt) << plist("<key>maxParticles</key><integer>-4</integer>");
    // A refused definition gives a null pointer, not an empty system, so callers have to test the
    // result.
    EXPECT_EQ(engine::ParticleSystem::create(corrupt), nullptr);
    EXPECT_TRUE(engine::ErrorLog::wasReported("broken.plist"));
    // A missing file ends the same way as a corrupt one: null, plus a report that contains the
    // name asked for.
    EXPECT_EQ(engine::ParticleSystem::create("no_such_particles.plist"), nullptr);
    EXPECT_TRUE(engine::ErrorLog::wasReported("no_such_particles.plist"));
}

} // namespace

/*
 * Draws scenes through Director into an offscreen picture and compares single pixels with the
 * colours that the scene's own constants call for. The SampleShot fixture sets the renderer, runs
 * SampleScene and steps one frame before each of its tests; the other drawing tests do the same by
 * hand with their own window sizes, textures or files. Places are given in design points with y
 * up, and at turns them into pixels with y down. Director is shared and holds the renderer by
 * pointer, so it has to be cleared before the renderer is destroyed. The label tests need no
 * renderer, and those that need real glyphs skip when no font is found.
 */
#include "examples/SampleScene.h"

#include "engine/base/ErrorLog.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/PngFile.h"
#include "engine/render/LabelTTF.h"
#include "engine/render/PixelTexture.h"
#include "engine/render/TexturePixels.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextureCache.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;

namespace {

const std::string robotoFile = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// Prefers the font under the asset root and falls back to the system's copy. An empty result means
// neither exists; tests that need glyphs check for it and skip.
std::string fontFile() {
    const std::string built = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";
    if (std::filesystem::is_regular_file(built)) {
        return built;
    }
    return std::filesystem::is_regular_file(robotoFile) ? robotoFile : "";
}

std::string shotDir() {
    // Creating a directory that already exists is no error, so each test may call this without
    // regard to order.
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

::testing::AssertionResult near(const Color4B& got, const Color4B& want, int tolerance = 3) {
    // Each channel may be off by up to the tolerance, which absorbs rounding in blending and in
    // the gradient. Alpha is not compared. The bytes are widened to int, so a difference below
    // zero does not wrap.
    auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b)) {
        return ::testing::AssertionFailure()
               << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want (" << int(want.r)
               << "," << int(want.g) << "," << int(want.b) << ")";
    }
    return ::testing::AssertionSuccess();
}

/// A design point of the 540 × 960 canvas as a pixel of the unscaled screenshot (y down).
Color4B at(const OffscreenRenderer& r, float x, float y) {
    // Holds only for a picture of exactly 540 × 960, where a point is a pixel: design (10, 950) is
    // pixel (10, 10). The wide-window test computes its pixels itself for that reason.
    return r.getPixel(static_cast<int>(x), static_cast<int>(960.0f - y));
}

class SampleShot : public ::testing::Test {
protected:
    void SetUp() override {
        // The renderer has to be in place before the frame is stepped, or the test bodies would
        // find nothing drawn in offscreen.
        Director::getInstance()->setRenderer(&offscreen);
        harness.run(SampleScene::create(harness.writablePath(), fontFile()));
        harness.stepFrames(1);
    }
    // Runs before the fixture's members are destroyed, so Director is not left with a pointer to a
    // renderer that is gone.
    void TearDown() override { Director::getInstance()->setRenderer(nullptr); }

    testsupport::EngineHarness harness;
    OffscreenRenderer offscreen{Size{540, 960}};
};

} // namespace

TEST_F(SampleShot, PixelsShowEachNodeWhereItWasPlaced) {
    ASSERT_TRUE(offscreen.isValid());
    ASSERT_TRUE(offscreen.savePng(shotDir() + "/sample_scene.png"));
    using S = SampleScene;
    const Color4B red{255, 0, 0, 255}, yellow{255, 255, 0, 255}, white{255, 255, 255, 255};
    const Color4B green{0, 255, 0, 255}, blue{0, 0, 255, 255}, magenta{255, 0, 255, 255};
    auto bg = [](float y) { return SampleScene::gradientAt(y); };
    auto blend = [](const Color4B& top, const Color4B& under, float alpha) {
        // Plain source-over mixing, with 0.5 added so that the cast rounds instead of cutting off.
        // White at 128/255 over a channel of 100 gives 128 + 49.8, stored as 178.
        auto mix = [&](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>(a * alpha + b * (1 - alpha) + 0.5f);
        };
        return Color4B{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
    };
    struct Probe {
        const char* what;
        float x, y;
        Color4B want;
    };
    const Vec2 bar = S::turnedBarCentre, flip = S::flippedBarCentre, label = S::labelCentre;
    const Vec2 panel = S::panelCentre;
    // Many probes come in pairs, one on the node and one at its other end or just past its edge.
    // The first alone would show the colour but not the size, turn or flip: the turned bar needs
    // red above, yellow below and bare gradient beside it to prove that it stands upright.
    const Probe probes[] = {
        {"gradient near the top", 10, 950, bg(950)},
        {"gradient near the bottom", 10, 10, bg(10)},
        {"colour layer from its corner", S::colorLayerCorner.x + 40, S::colorLayerCorner.y + 20,
         S::colorLayerFill},
        {"colour layer ends at its size", S::colorLayerCorner.x + 85, S::colorLayerCorner.y + 20,
         bg(S::colorLayerCorner.y + 20)},
        {"red sprite from its corner anchor", S::redCorner.x + 5, S::redCorner.y + 35, red},
        {"red drawn over the later green of lower z", S::redCorner.x + 30, S::redCorner.y + 10, red},
        {"green outside the overlap", S::greenCentre.x + 15, S::greenCentre.y - 15, green},
        {"turned bar: red end above", bar.x, bar.y + 30, red},
        {"turned bar: yellow end below", bar.x, bar.y - 30, yellow},
        {"turned bar: nothing beside it", bar.x - 30, bar.y, bg(bar.y)},
        {"flipped bar: yellow on the left", flip.x - 30, flip.y, yellow},
        {"flipped bar: red on the right", flip.x + 30, flip.y, red},
        {"half-transparent white over the gradient", S::fadedCentre.x, S::fadedCentre.y,
         blend(white, bg(S::fadedCentre.y), 128.0f / 255.0f)},
        {"tint cascaded from the parent", S::tintedCentre.x, S::tintedCentre.y, blue},
        {"additive red on the gradient", S::additiveCentre.x, S::additiveCentre.y,
         Color4B{128, bg(S::additiveCentre.y).g, bg(S::additiveCentre.y).b, 255}},
        {"frame stored turned shows upright: white top", S::storedTurnedCentre.x,
         S::storedTurnedCentre.y + 10, white},
        {"frame stored turned shows upright: magenta bottom", S::storedTurnedCentre.x,
         S::storedTurnedCentre.y - 10, magenta},
        {"invisible sprite draws nothing", S::hiddenCentre.x, S::hiddenCentre.y, bg(S::hiddenCentre.y)},
        {"label cell of 'A'", label.x - 15, label.y, SampleScene::glyphColor('A')},
        {"label cell of 'B'", label.x + 15, label.y, SampleScene::glyphColor('B')},
        {"label ends after two cells", label.x + 45, label.y, bg(label.y)},
        {"panel centre", panel.x, panel.y, S::panelFill},
        {"panel left border keeps 10 points", panel.x - S::panelWidth / 2 + 5, panel.y, S::panelEdge},
        {"panel inside its border is the centre colour", panel.x - S::panelWidth / 2 + 20, panel.y,
         S::panelFill},
        {"panel top border", panel.x, panel.y + S::panelHeight / 2 - 5, S::panelEdge},
        {"panel bottom-right corner", panel.x + S::panelWidth / 2 - 3, panel.y - S::panelHeight / 2 + 3,
         S::panelEdge},
        {"outside the panel", panel.x, panel.y - S::panelHeight / 2 - 5,
         bg(panel.y - S::panelHeight / 2 - 5)},
    };
    for (const Probe& p : probes) {
        // A failing probe does not stop the loop, so one run lists every misplaced node.
        EXPECT_TRUE(near(at(offscreen, p.x, p.y), p.want)) << p.what;
    }
}

TEST_F(SampleShot, TrueTypeLabelDrawsWhiteGlyphsInsideItsBoxOnly) {
    if (fontFile().empty()) {
        GTEST_SKIP() << "no Roboto font installed";
    }
    int inside = 0, outside = 0;
    const Vec2 c = SampleScene::ttfCentre;
    // Scans 301 × 81 points around the label, wider than the text's box, so glyphs that spill over
    // or sit off centre are caught as outside.
    for (int y = -40; y <= 40; ++y) {
        for (int x = -150; x <= 150; ++x) {
            const Color4B p = at(offscreen, c.x + x, c.y + y);
            // All three channels must be high, which leaves out the dim, smoothed edges of the
            // glyphs and the coloured nodes.
            const bool bright = p.r > 200 && p.g > 200 && p.b > 200;
            // "Pyrelith" at 32 points spans well under 130 points each side and 25 points up and down.
            const bool inBox = std::abs(x) < 130 && std::abs(y) < 25;
            (inBox ? inside : outside) += bright ? 1 : 0;
        }
    }
    // A loose lower bound that a few stray pixels cannot reach, while the exact count may vary
    // with how the glyphs are rasterised. The zero below is strict.
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

TEST_F(SampleShot, EveryTextureIsOneDrawCallAndNothingFailed) {
    const auto& stats = offscreen.getLastFrameStats();
    // The fixture draws with or without a font, so the draw calls are held to a range, whereas
    // failures must be none in either case.
    EXPECT_EQ(stats.failedCalls, 0u);
    // gradient, sheet (sprites in one run broken by solid/label/panel draws), char map, panel, text
    EXPECT_LE(stats.drawCalls, 12u);
    // Keeps the upper limit from being met by a frame in which hardly anything was drawn.
    EXPECT_GT(stats.drawCalls, 3u);
}

TEST(OffscreenRenderer, WideWindowShowsTheCanvasCentredWithSideBorders) {
    testsupport::EngineHarness::Options options;
    options.frameSize = Size{1280, 720};
    testsupport::EngineHarness harness(options);
    // Created far smaller than the window on purpose: the checks of 1280 and 720 below show that
    // the target takes its size from the frame it draws.
    OffscreenRenderer offscreen{Size{64, 64}};
    Director::getInstance()->setRenderer(&offscreen);
    // Without a font path the result does not depend on what is installed.
    harness.run(SampleScene::create(harness.writablePath(), ""));
    harness.stepFrames(1);
    ASSERT_TRUE(offscreen.savePng(shotDir() + "/sample_scene_1280x720.png"));
    EXPECT_EQ(offscreen.getWidth(), 1280);
    EXPECT_EQ(offscreen.getHeight(), 720);
    // 540 × 960 at scale 0.75 is 405 × 720 from x = 437.5.
    EXPECT_TRUE(near(offscreen.getPixel(430, 360), Letterbox::barColor));
    // The canvas ends at 437.5 + 405 = 842.5, so column 850 lies in the right-hand bar, beyond the
    // edge line.
    EXPECT_TRUE(near(offscreen.getPixel(850, 360), Letterbox::barColor));
    // Column 437 is cut by the canvas border at 437.5, yet it has to show the line's colour and
    // not a mix with the scene.
    EXPECT_TRUE(near(offscreen.getPixel(437, 360), Letterbox::edgeColor));
    // Row 5 is 5 / 0.75 = 6.7 points below the top, so the gradient is taken at about 960 - 6.7 =
    // 953.
    EXPECT_TRUE(near(offscreen.getPixel(445, 5), SampleScene::gradientAt(953)));
    // This pixel is design (270, 480), the centre of the canvas. Either glyph colour will do, and
    // the wide tolerance allows for mixing between cells at the reduced scale.
    EXPECT_TRUE(near(offscreen.getPixel(640, 360), SampleScene::glyphColor('B'), 40) ||
                near(offscreen.getPixel(640, 360), SampleScene::glyphColor('A'), 40));
    // The panel centre, design (270, 300), lands at (640, 720 - 225).
    EXPECT_TRUE(near(offscreen.getPixel(640, 495), SampleScene::panelFill));
    Director::getInstance()->setRenderer(nullptr);
}

TEST(OffscreenRenderer, PixelTexturesAreUploadedAgainWhenTheirPixelsChange) {
    testsupport::EngineHarness harness;
    OffscreenRenderer offscreen(engine::Size{540, 960});
    Director::getInstance()->setRenderer(&offscreen);
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px(4 * 4 * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
        }
        return px;
    };
    RefPtr<PixelTexture> texture(PixelTexture::create("swatch", 4, 4, solid(255, 0, 0)));
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(texture.get());
    // Enlarges the 4-pixel picture to 40 points a side, so the probed point is well away from
    // smoothed edges.
    sprite->setScale(10);
    sprite->setPosition(100, 100);
    scene->addChild(sprite);
    harness.run(scene);
    harness.stepFrames(1);
    EXPECT_TRUE(near(at(offscreen, 100, 100), Color4B{255, 0, 0, 255}));
    // The texture object, its size and the sprite stay the same. Only the pixels differ, so a
    // renderer that recognised an uploaded texture by its pointer alone would still show red.
    ASSERT_TRUE(texture->setPixels(4, 4, solid(0, 0, 255)));
    harness.stepFrames(1);
    EXPECT_TRUE(near(at(offscreen, 100, 100), Color4B{0, 0, 255, 255}));
    // A 4 × 4 picture needs 64 bytes; a buffer of the wrong size is refused.
    EXPECT_FALSE(texture->setPixels(4, 4, std::vector<uint8_t>(10)));
    Director::getInstance()->setRenderer(nullptr);
}

TEST(OffscreenRenderer, AnImageThatCannotBeDecodedIsReportedAndTheRestStillDraws) {
    testsupport::EngineHarness harness;
    OffscreenRenderer offscreen(engine::Size{540, 960});
    Director::getInstance()->setRenderer(&offscreen);
    // A valid PNG header with the image data cut off: the size reads, the pixels do not.
    const std::string good = harness.writablePath() + "/good.png";
    ASSERT_TRUE(PngFile::write(good, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)));
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = harness.writablePath() + "/cut.png";
    // The first 40 bytes are the 8-byte signature, the 25-byte IHDR chunk and 7 bytes of the chunk
    // after it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 40);

    Scene* scene = Scene::create();
    Sprite* broken = Sprite::create(cut);
    // Creating the sprite succeeds because the size can be read from the header; the damage comes
    // to light only when the pixels are needed for drawing.
    ASSERT_NE(broken, nullptr);
    broken->setPosition(100, 100);
    scene->addChild(broken);
    Sprite* fine = Sprite::create(good);
    fine->setScale(4);
    fine->setPosition(300, 300);
    scene->addChild(fine);
    harness.run(scene);
    // With two frames stepped, the single failure below shows that the count belongs to the last
    // frame and is not added up.
    harness.stepFrames(2);
    EXPECT_TRUE(ErrorLog::wasReported("image could not be loaded: " + cut));
    EXPECT_EQ(offscreen.getLastFrameStats().failedCalls, 1u);
    // The broken sprite was added first, so this also shows that a refused texture does not end
    // the frame for what follows.
    EXPECT_TRUE(near(at(offscreen, 300, 300), Color4B{255, 255, 255, 255}));
    Director::getInstance()->setRenderer(nullptr);
}

TEST(LabelTTF, MissingFontIsReportedAndTheLabelIsEmpty) {
    testsupport::EngineHarness harness;
    LabelTTF* label = LabelTTF::create("hello", "fonts/none-such.ttf", 20);
    ASSERT_NE(label, nullptr);
    // A missing font gives a usable label without a texture, not a null label, so callers have to
    // allow for a null getTexture.
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(label->getContentSize(), Size{});
    EXPECT_TRUE(ErrorLog::wasReported("font not found: fonts/none-such.ttf"));
}

TEST(LabelTTF, SizeFollowsTheTextAndTheContentScaleFactor) {
    if (fontFile().empty()) {
        GTEST_SKIP() << "no Roboto font installed";
    }
    testsupport::EngineHarness harness;
    LabelTTF* label = LabelTTF::create("Wide text", fontFile(), 20);
    ASSERT_NE(label->getTexture(), nullptr);
    const Size one = label->getContentSize();
    EXPECT_GT(one.width, 40.0f);
    // The line height comes from the font's metrics, not from the 20 points asked for, hence the
    // wide margin.
    EXPECT_NEAR(one.height, 24.0f, 6.0f);
    label->setString("Wide text\nsecond line");
    // Two lines must come close to double the height; 1.8 leaves room for spacing that is not
    // counted twice.
    EXPECT_GT(label->getContentSize().height, one.height * 1.8f);
    label->setString("");
    // Clearing the string must also drop the old texture, or the previous text would stay on
    // screen.
    EXPECT_EQ(label->getTexture(), nullptr);

    // At factor 2 the text is rasterised at twice the pixels but measures the same in points.
    Director::getInstance()->setContentScaleFactor(2.0f);
    LabelTTF* sharp = LabelTTF::create("Wide text", fontFile(), 20);
    // Glyph advances round to whole pixels at each size, hence a few percent of slack.
    EXPECT_NEAR(sharp->getTexture()->getPixelsWide(), 2 * one.width, 0.06f * 2 * one.width);
    // The content size is pixels divided by the factor, so about twice the pixels at factor 2 come
    // back to the same width in points.
    EXPECT_NEAR(sharp->getContentSize().width, one.width, 0.06f * one.width);
    EXPECT_NEAR(sharp->getContentSize().height, one.height, 0.1f * one.height);
    // The factor lives in the shared Director and would otherwise change the sizes measured by
    // later tests.
    Director::getInstance()->setContentScaleFactor(1.0f);
}

TEST(OffscreenRenderer, TwoTargetsShareATextureWithoutTakingItUpOnEverySwitch) {
    testsupport::EngineHarness harness;
    // Held by pointer so that it can be destroyed in the middle of the test while the second
    // target lives on.
    auto first = std::make_unique<OffscreenRenderer>(engine::Size{540, 960});
    OffscreenRenderer second(engine::Size{540, 960});
    std::vector<uint8_t> red(4 * 4 * 4, 0);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255, red[i + 3] = 255;
    }
    RefPtr<PixelTexture> texture(PixelTexture::create("shared", 4, 4, red));
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(texture.get());
    sprite->setScale(10);
    sprite->setPosition(100, 100);
    scene->addChild(sprite);
    harness.run(scene);
    // The counter is global and includes loads from earlier tests, so only the difference from
    // here means anything.
    const uint64_t before = TexturePixels::getLoads();
    for (int round = 0; round < 3; ++round) {
        // The second target comes last in each round, so Director already points to it when the
        // first is destroyed below.
        for (OffscreenRenderer* target : {first.get(), &second}) {
            Director::getInstance()->setRenderer(target);
            harness.stepFrames(1);
            EXPECT_TRUE(near(at(*target, 100, 100), Color4B{255, 0, 0, 255})) << "round " << round;
        }
    }
    // Six frames on two alternating targets may load the pixels once in all. Loading on every
    // switch would give 6, loading once per target 2.
    EXPECT_EQ(TexturePixels::getLoads() - before, 1u);
    // One target going away leaves the pixels in place for the other.
    first.reset();
    harness.stepFrames(1);
    EXPECT_TRUE(near(at(second, 100, 100), Color4B{255, 0, 0, 255}));
    // Still one: the remaining target must neither lose the pixels nor fetch them again when the
    // first goes.
    EXPECT_EQ(TexturePixels::getLoads() - before, 1u);
    Director::getInstance()->setRenderer(nullptr);
}

/*
 * Checks how sprite sheets, character maps, gradients and layers turn into vertices, texture
 * coordinates and colours. Most sheets are made on the spot: pngHeader gives a texture a size
 * without any pixels, frame2 and plist build the XML, and write stores the files under the
 * harness's writable path. A texture has to be written before the sheet that names it is loaded.
 * Quads come as bottom-left, bottom-right, top-left, top-right, with y growing upwards in the node
 * but v growing downwards in the texture. The last test draws a scene and reads back the recorded
 * batches.
 */
#include "engine/scene/Sprite.h"
#include "engine/base/ErrorLog.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/LayerGradient.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;

/// Just enough of a PNG for the header reader: signature and IHDR with the given size.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
    // The IHDR length of 13 covers the width (4), the height (4) and the five bytes 8, 6, 0, 0, 0
    // appended at the end. The four zeros after those only fill the checksum's place, so the size
    // reader has to accept a header without a valid one.
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            // PNG stores numbers high byte first: 512 goes out as 0, 0, 2, 0.
            b.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

/// The committed assets, so these tests do not wait for the build to assemble the asset root.
testsupport::EngineHarness::Options sourceAssets() {
    testsupport::EngineHarness::Options options;
    options.assetRoot = std::string(PYRELITH_SOURCE_DIR) + "/assets";
    return options;
}

class SpriteSheets : public ::testing::Test {
protected:
    // Both overloads return the path they wrote to, ready to hand to the loader.
    std::string write(const std::string& name, const std::string& text) {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = harness.writablePath() + "/" + name;
        EXPECT_TRUE(FileUtils::getInstance()->writeFileAtomically(path, bytes.data(), bytes.size()));
        return path;
    }
    static std::string plist(const std::string& frames, const std::string& texture = "sheet.png") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist "
               "version=\"1.0\"><dict><key>frames</key><dict>" +
               frames + "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>" +
               "<key>textureFileName</key><string>" + texture + "</string></dict></dict></plist>";
    }
    // An empty source leaves out the sourceSize key, and the sprite then takes the frame's own
    // size. For a rotated frame the rect holds the width and height of the upright image, not of
    // the area it covers in the texture.
    static std::string frame2(const std::string& name, const std::string& rect, bool rotated,
                              const std::string& offset = "{0,0}", const std::string& source = "") {
        return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
               "</string><key>offset</key><string>" + offset + "</string><key>rotated</key>" +
               (rotated ? "<true/>" : "<false/>") +
               (source.empty() ? "" : "<key>sourceSize</key><string>" + source + "</string>") + "</dict>";
    }

    testsupport::EngineHarness harness{sourceAssets()};
};

TEST_F(SpriteSheets, PngHeaderGivesTheSizeAndRejectsAnythingElse) {
    int w = 0, h = 0;
    EXPECT_TRUE(Texture::readPngSize(pngHeader(512, 284), w, h));
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 284);
    std::vector<uint8_t> truncated = pngHeader(512, 284);
    // Twenty bytes end right after the width, so the height is missing.
    truncated.resize(20);
    std::vector<uint8_t> badSignature = pngHeader(4, 4);
    badSignature[1] = 'X';
    std::vector<uint8_t> notIhdr = pngHeader(4, 4);
    notIhdr[12] = 'J';
    // The two sizes fail by value: a zero side, and 0x80000000, one more than a 32-bit int can
    // hold.
    for (const auto& bytes : {truncated, badSignature, notIhdr, pngHeader(0, 10), pngHeader(10, 0x80000000u),
                              std::vector<uint8_t>{}}) {
        EXPECT_FALSE(Texture::readPngSize(bytes, w, h));
    }
}

TEST_F(SpriteSheets, TheGameSheetLoadsWithEveryFrameInsideItsTexture) {
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist"));
    SpriteFrame* star = SpriteFrameCache::getInstance()->getSpriteFrameByName("star.png");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getTexture(), TextureCache::getInstance()->getTextureForKey("pack.png"));
    EXPECT_GT(SpriteFrameCache::getInstance()->size(), 10u);
}

TEST_F(SpriteSheets, FramesAndContentScale) {
    write("sheet.png", pngHeader(128, 64));
    const std::string sheet =
        write("sheet.plist", plist(frame2("a.png", "{{0,0},{20,10}}", false) +
                                   frame2("trim.png", "{{20,0},{10,10}}", false, "{2,-1}", "{16,14}") +
                                   frame2("rot.png", "{{40,0},{30,20}}", true)));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet));

    Sprite* a = Sprite::createWithSpriteFrameName("a.png");
    EXPECT_EQ(a->getContentSize(), (Size{20, 10}));
    EXPECT_EQ(a->getAnchorPoint(), anchorMiddle);
    Vertex q[4];
    ASSERT_TRUE(a->getQuad(q));
    // The bottom-left corner q[0] has v = 10/64 and the top-right corner q[3] has v = 0, because v
    // counts down from the texture's top.
    EXPECT_FLOAT_EQ(q[0].u, 0.0f);
    EXPECT_FLOAT_EQ(q[0].v, 10.0f / 64);
    EXPECT_FLOAT_EQ(q[3].u, 20.0f / 128);
    EXPECT_FLOAT_EQ(q[3].v, 0.0f);

    // Trimmed: a 10x10 region centred in 16x14, then shifted by the offset (y up).
    Sprite* trim = Sprite::createWithSpriteFrameName("trim.png");
    EXPECT_EQ(trim->getContentSize(), (Size{16, 14}));
    ASSERT_TRUE(trim->getQuad(q));
    // Half the trimmed margin plus the offset: x = (16 - 10) / 2 + 2 = 5 and y = (14 - 10) / 2 - 1
    // = 1.
    EXPECT_FLOAT_EQ(q[0].x, 5.0f);
    EXPECT_FLOAT_EQ(q[0].y, 1.0f);
    trim->setFlippedX(true);
    ASSERT_TRUE(trim->getQuad(q));
    // Flipping mirrors the region within the whole 16-wide box, margins included: 16 - (5 + 10) =
    // 1.
    EXPECT_FLOAT_EQ(q[0].x, 1.0f);
    EXPECT_FLOAT_EQ(q[0].u, 30.0f / 128) << "flipped: the left corner shows the right edge";

    // Rotated: the 30x20 image occupies 20x30 pixels of the texture, its bottom-left at the region's
    // top-left.
    Sprite* rot = Sprite::createWithSpriteFrameName("rot.png");
    EXPECT_EQ(rot->getContentSize(), (Size{30, 20}));
    ASSERT_TRUE(rot->getQuad(q));
    EXPECT_FLOAT_EQ(q[0].u, 40.0f / 128);
    EXPECT_FLOAT_EQ(q[0].v, 0.0f);
    // Moving right along the image's bottom edge moves down the texture, so q[1] has the same u as
    // q[0] and lies 30 pixels lower.
    EXPECT_FLOAT_EQ(q[1].u, 40.0f / 128);
    EXPECT_FLOAT_EQ(q[1].v, 30.0f / 64);
    EXPECT_FLOAT_EQ(q[3].u, 60.0f / 128);
    EXPECT_FLOAT_EQ(q[3].v, 30.0f / 64);

    // The frames were loaded before this change, so they must keep pixels and be divided when a
    // sprite is made: 20x10 becomes 10x5. It comes last because the sizes checked above assume the
    // earlier factor.
    Director::getInstance()->setContentScaleFactor(2.0f);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("a.png")->getContentSize(), (Size{10, 5}));
    EXPECT_EQ(Sprite::create(harness.writablePath() + "/sheet.png")->getContentSize(), (Size{64, 32}));
}

TEST_F(SpriteSheets, Format3KeysAreRead) {
    write("sheet.png", pngHeader(64, 64));
    // plist() writes format 2 here as well, so reading these keys cannot depend on a format number
    // of 3.
    const std::string sheet = write(
        "v3.plist", plist("<key>b.png</key><dict><key>textureRect</key><string>{{4,8},{12,6}}</string>"
                          "<key>spriteOffset</key><string>{0,0}</string><key>textureRotated</key><false/>"
                          "<key>spriteSourceSize</key><string>{14,6}</string></dict>"));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet));
    SpriteFrame* b = SpriteFrameCache::getInstance()->getSpriteFrameByName("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getRectInPixels(), (Rect{4, 8, 12, 6}));
    EXPECT_EQ(b->getOriginalSizeInPixels(), (Size{14, 6}));
}

TEST_F(SpriteSheets, BadSheetsAreReportedAndAddNothing) {
    write("sheet.png", pngHeader(32, 32));
    write("broken.png", std::string("not a png"));
    struct Case {
        const char* file;
        std::string content;
    };
    // The cut at 120 characters falls inside the entry of x.png, big.png reaches 20 + 16 = 36 in a
    // texture 32 wide, and the second pair in badrect.plist holds one number. outside.plist puts a
    // good frame first to show that a sheet is taken whole or not at all.
    const Case cases[] = {
        {"truncated.plist", plist(frame2("x.png", "{{0,0},{4,4}}", false)).substr(0, 120)},
        {"noframes.plist", "<?xml version=\"1.0\"?><plist><dict><key>metadata</key><dict/></dict></plist>"},
        {"outside.plist",
         plist(frame2("ok.png", "{{0,0},{4,4}}", false) + frame2("big.png", "{{20,20},{16,4}}", false))},
        {"badrect.plist", plist(frame2("x.png", "{{0,0},{4}}", false))},
        {"badtexture.plist", plist(frame2("x.png", "{{0,0},{4,4}}", false), "broken.png")},
        {"notexture.plist", plist(frame2("x.png", "{{0,0},{4,4}}", false), "absent.png")},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.file, c.content);
        EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path)) << c.file;
        // File names differ from case to case, so the report of an earlier one cannot satisfy a
        // later check.
        EXPECT_TRUE(ErrorLog::wasReported(c.file)) << c.file;
    }
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("missing-sheet.plist"));
    EXPECT_TRUE(ErrorLog::wasReported("missing-sheet.plist"));
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), 0u) << "the good frame of a bad sheet is not kept";

    // A sprite of an unknown frame or image is empty: it reports, keeps a zero size and draws nothing.
    for (Sprite* s : {Sprite::createWithSpriteFrameName("nowhere.png"), Sprite::create("nowhere-file.png")}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), (Size{0, 0}));
        Vertex q[4];
        EXPECT_FALSE(s->getQuad(q));
    }
    EXPECT_TRUE(ErrorLog::wasReported("nowhere.png"));
    EXPECT_TRUE(ErrorLog::wasReported("nowhere-file.png"));
}

TEST_F(SpriteSheets, CharacterMapLabelLaysOutOneCellPerCharacter) {
    LabelAtlas* label = LabelAtlas::create("AB", "fontmap2.png", 10, 16, ' ');
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTexture(), nullptr);
    const int columns = label->getTexture()->getPixelsWide() / 10;
    EXPECT_EQ(label->getContentSize(), (Size{20, 16}));
    std::vector<Vertex> quads = label->buildQuads();
    ASSERT_EQ(quads.size(), 8u);
    // 'B' is 66 and the map starts at 32, so its cell is 34, found at column 34 % columns and row
    // 34 / columns.
    const int indexOfB = 'B' - ' ';
    const float tw = static_cast<float>(label->getTexture()->getPixelsWide());
    const float th = static_cast<float>(label->getTexture()->getPixelsHigh());
    // With four vertices per character, quads[4] begins the B, one 10-wide cell along, and
    // quads[6] is its top-left corner.
    EXPECT_FLOAT_EQ(quads[4].x, 10.0f);
    EXPECT_FLOAT_EQ(quads[4].u, static_cast<float>((indexOfB % columns) * 10) / tw);
    EXPECT_FLOAT_EQ(quads[6].v, static_cast<float>((indexOfB / columns) * 16) / th);

    label->setString(std::string("A\x01Z"));
    // The blank still takes up its 10 of width, so three characters measure 30 while only two give
    // vertices.
    EXPECT_EQ(label->getContentSize(), (Size{30, 16}));
    EXPECT_EQ(label->buildQuads().size(), 8u) << "a character before the map's first is a blank cell";

    // Without a texture the label keeps its layout size of two cells and simply has no quads. A
    // cell width of 0, tried last, could not be divided into columns, and create returns null.
    LabelAtlas* missing = LabelAtlas::create("12", "no-such-map.png", 10, 16, ' ');
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getContentSize(), (Size{20, 16}));
    EXPECT_TRUE(missing->buildQuads().empty());
    EXPECT_EQ(LabelAtlas::create("x", "fontmap2.png", 0, 16, ' '), nullptr);
}

TEST_F(SpriteSheets, CharacterMapLabelReadsItsTextAsUtf8) {
    LabelAtlas* label = LabelAtlas::create("", "fontmap2.png", 10, 16, ' ');
    ASSERT_NE(label, nullptr);
    const int columns = label->getTexture()->getPixelsWide() / 10;
    const int cells = columns * (label->getTexture()->getPixelsHigh() / 16);
    // 0xFF - 32 = 223 is the highest index a one-byte character needs, so the map must have more
    // than 223 cells for the cases below to have something to show.
    ASSERT_GT(cells, 0xFF - ' ');
    const float tw = static_cast<float>(label->getTexture()->getPixelsWide());
    struct Case {
        std::string text;
        std::vector<int> shown; // the character of each drawn cell, in order
        float width;
    };
    // The last literal is split before b because b is a hex digit and would otherwise be read as
    // part of the \xAC escape. A blank counts in width but not in shown, so that text is 30 wide
    // with two characters drawn.
    const Case cases[] = {
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}, 30},        // "été": two-byte sequences, one cell each
        {"\xC3", {0xC3}, 10},                                 // a lead byte without its continuation
        {"\xE9t\xE9", {0xE9, 't', 0xE9}, 30},                // Latin-1 bytes stand for themselves
        {"\xC0\xAF", {0xC0, 0xAF}, 20},                      // an overlong form is two bytes
        {"a\xE2\x82\xAC" "b", {'a', 'b'}, 30},                 // the euro sign has no cell: a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label->setString(c.text);
        // Decoding serves the layout only: getString gives back the bytes as they were set,
        // malformed ones included.
        EXPECT_EQ(label->getString(), c.text);
        EXPECT_EQ(label->getContentSize(), (Size{c.width, 16}));
        const std::vector<Vertex> quads = label->buildQuads();
        ASSERT_EQ(quads.size(), c.shown.size() * 4);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            const int index = c.shown[i] - ' ';
            EXPECT_FLOAT_EQ(quads[i * 4].u, static_cast<float>((index % columns) * 10) / tw) << i;
        }
    }
}

TEST_F(SpriteSheets, GradientRunsAlongItsVector) {
    LayerGradient* g =
        LayerGradient::create(Color4B{255, 255, 47, 255}, Color4B{255, 150, 0, 0}, Vec2{540, 960});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->colorAt(Vec2{0, 0}), (Color4B{255, 255, 47, 255}))
        << "start at the corner the vector leaves";
    EXPECT_EQ(g->colorAt(Vec2{540, 960}), (Color4B{255, 150, 0, 0}));
    // Halfway along, each channel is the mean with a half rounded up: green (255 + 150) / 2 =
    // 202.5 becomes 203, blue 23.5 becomes 24 and alpha 127.5 becomes 128.
    EXPECT_EQ(g->colorAt(Vec2{270, 480}), (Color4B{255, 203, 24, 128}));
    LayerGradient* down = LayerGradient::create(Color4B{0, 0, 0, 255}, Color4B{200, 200, 200, 255});
    EXPECT_EQ(down->colorAt(Vec2{0, 960}).r, 0) << "the default vector runs from top to bottom";
    EXPECT_EQ(down->colorAt(Vec2{0, 0}).r, 200);
}

TEST(Drawing, VisitsVisibleNodesBackToFrontWithCascadedOpacity) {
    testsupport::EngineHarness::Options options;
    // Drawing is turned on here explicitly; the options the fixture above uses do not set it,
    // hence a harness of its own.
    options.draw = true;
    testsupport::EngineHarness harness(options);

    Scene* scene = Scene::create();
    LayerColor* back = LayerColor::create(Color4B{10, 0, 0, 255});
    LayerColor* front = LayerColor::create(Color4B{20, 0, 0, 255}, 100, 100);
    LayerColor* hidden = LayerColor::create(Color4B{30, 0, 0, 255});
    LayerColor* child = LayerColor::create(Color4B{40, 0, 0, 255}, 10, 10);
    hidden->setVisible(false);
    front->setOpacity(128);
    front->setCascadeOpacityEnabled(true);
    front->addChild(child);
    // The layers are added out of order on purpose: the batches must follow z, back (1) and then
    // front (2), with front's child straight after it.
    scene->addChild(front, 2);
    scene->addChild(back, 1);
    scene->addChild(hidden, 3);
    harness.run(scene);
    auto& renderer = harness.backend().getHeadlessRenderer();
    // Recording has to be on before the frame is stepped, because the batches are read from that
    // frame.
    renderer.setRecording(true);
    harness.stepFrames(1);
    const auto& batches = renderer.getLastFrame();
    // hidden leaves no batch although its z is the highest, so four layers give three.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].vertices[0].color.r, 10);
    EXPECT_EQ(batches[1].vertices[0].color.r, 20);
    EXPECT_EQ(batches[1].vertices[0].color.a, 128);
    EXPECT_EQ(batches[2].vertices[0].color.r, 40);
    EXPECT_EQ(batches[2].vertices[0].color.a, 128) << "the child inherits its parent's opacity";
}

} // namespace

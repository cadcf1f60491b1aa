/*
 * Runs BatchRenderer against a device that records what it is handed, so merging, coordinate
 * mapping, index checks and the skipping of repeated frames can be checked without a window. Most
 * tests take the same path: beginFrame with a frame from frameFor, some quads or triangles,
 * endFrame, and only then a look at the recorded calls and the renderer's counters. One test goes
 * through Director and a whole scene instead, where the harness's frame step does the drawing. The
 * skip tests rely on drawSkipFrame submitting the same geometry whenever it gets an equal
 * description.
 */
#include "engine/render/BatchRenderer.h"
#include "engine/app/Director.h"
#include "engine/render/PixelTexture.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// Keeps each draw call; refuses textures named "broken".
class RecordingDevice : public RenderDevice {
public:
    // Holds copies of the vertices and indices, so a test can read them after endFrame whatever
    // the renderer does with its own buffers. The texture is kept as a plain pointer and is only
    // good for comparing while the test holds the texture.
    struct Call {
        const Texture* texture;
        BlendMode blend;
        std::vector<DeviceVertex> vertices;
        std::vector<uint32_t> indices;
    };
    // Clearing here means calls holds only the latest frame begun on this device, while begun and
    // ended go on counting across frames.
    void beginFrame(const Size&, const Rect& viewport, const Color4B&) override {
        calls.clear();
        lastViewport = viewport;
        ++begun;
    }
    bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* v, int n,
                      const uint32_t* idx, int m) override {
        // A refused call returns before it is recorded, so it shows only in the renderer's
        // statistics. The null check comes first because solid-colour geometry has no texture.
        if (texture && texture->getPath() == "broken") {
            return false;
        }
        calls.push_back(Call{texture, blend, {v, v + n}, {idx, idx + m}});
        return true;
    }
    void endFrame() override { ++ended; }

    std::vector<Call> calls;
    Rect lastViewport;
    int begun = 0, ended = 0;
};

// Fits the design area into the window by the smaller of the two ratios and centres it. A 600 ×
// 960 window gives min(1.11, 1) = 1, so the viewport stays 540 × 960 and starts at x = 30.
RenderFrame frameFor(const Size& window, const Size& design = Size{540, 960}) {
    RenderFrame frame;
    frame.designSize = design;
    frame.frameSize = window;
    const float scale = std::min(window.width / design.width, window.height / design.height);
    const float w = design.width * scale, h = design.height * scale;
    frame.viewport = Rect{(window.width - w) / 2, (window.height - h) / 2, w, h};
    return frame;
}

// Submits a square of 10 points with (x, y) as its lower-left corner. The corners run lower left,
// lower right, upper left, upper right; v is 1 at the bottom because y points up while texture
// rows run down.
void quad(Renderer& r, const Texture* t, BlendMode b, float x = 0, float y = 0) {
    const Vertex q[4] = {
        {x, y, 0, 1, {}}, {x + 10, y, 1, 1, {}}, {x, y + 10, 0, 0, {}}, {x + 10, y + 10, 1, 0, {}}};
    r.drawQuad(t, b, q);
}

} // namespace

TEST(BatchRenderer, RunsOfOneTextureAndBlendModeAreOneDrawCall) {
    RefPtr<Texture> a(Texture::createWithSize("a", 4, 4));
    RefPtr<Texture> b(Texture::createWithSize("b", 4, 4));
    struct Step {
        const Texture* texture;
        BlendMode blend;
    };
    const BlendMode alpha = BlendMode::Alpha, add = BlendMode::Additive;
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::size_t drawCalls;
    };
    // The sequence a, b, a needs three calls: joining the two outer quads would change which quad
    // is painted over which, so only neighbours may merge. A null texture counts as a key of its
    // own, so two solid quads join but the textured one after them does not.
    const std::vector<Case> cases = {
        {"one texture", {{a.get(), alpha}, {a.get(), alpha}, {a.get(), alpha}}, 1},
        {"texture change", {{a.get(), alpha}, {b.get(), alpha}, {a.get(), alpha}}, 3},
        {"blend change", {{a.get(), alpha}, {a.get(), add}, {a.get(), add}}, 2},
        {"solid colour runs", {{nullptr, alpha}, {nullptr, alpha}, {a.get(), alpha}}, 2},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        BatchRenderer renderer(&device);
        renderer.beginFrame(frameFor(Size{540, 960}));
        for (const Step& s : c.steps) {
            quad(renderer, s.texture, s.blend);
        }
        renderer.endFrame();
        EXPECT_EQ(device.calls.size(), c.drawCalls) << c.name;
        EXPECT_EQ(renderer.getLastFrameStats().drawCalls, c.drawCalls) << c.name;
        EXPECT_EQ(renderer.getLastFrameStats().triangles, c.steps.size() * 2) << c.name;
        // This holds for the case without steps too: a fresh renderer has no earlier frame to
        // compare with, so even an empty first frame is presented.
        EXPECT_EQ(device.ended, 1) << c.name;
        // Indices of a merged batch point at the right quad's corners.
        for (const auto& call : device.calls) {
            // Indices count from the start of their own call's vertices, so one left relative to
            // the whole frame would run past the end here.
            for (uint32_t i : call.indices) {
                EXPECT_LT(i, call.vertices.size()) << c.name;
            }
            // A quad is 6 indices over 4 vertices, so three merged quads must give 18 indices and
            // 12 vertices.
            EXPECT_EQ(call.indices.size() / 6 * 4, call.vertices.size()) << c.name;
        }
    }
}

TEST(BatchRenderer, MapsDesignPointsIntoTheLetterboxedViewport) {
    RecordingDevice device;
    BatchRenderer renderer(&device);
    // 540 × 960 shown in 1280 × 720: scale 0.75, a 405-pixel column centred.
    renderer.beginFrame(frameFor(Size{1280, 720}));
    // Design y points up and pixel y down. The origin lands at (437.5, 720), the far corner at
    // (437.5 + 405, 0), and the middle at (437.5 + 270 × 0.75, 720 - 480 × 0.75) = (640, 360).
    const Vertex tri[3] = {{0, 0, 0, 0, {}}, {540, 960, 1, 1, {}}, {270, 480, 0.5f, 0.5f, {10, 20, 30, 40}}};
    const uint16_t idx[3] = {0, 1, 2};
    renderer.drawTriangles(nullptr, BlendMode::Alpha, tri, 3, idx, 3);
    renderer.endFrame();
    ASSERT_EQ(device.calls.size(), 1u);
    const auto& v = device.calls[0].vertices;
    EXPECT_FLOAT_EQ(v[0].x, 437.5f);
    EXPECT_FLOAT_EQ(v[0].y, 720.0f);
    EXPECT_FLOAT_EQ(v[1].x, 842.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    EXPECT_FLOAT_EQ(v[2].x, 640.0f);
    EXPECT_FLOAT_EQ(v[2].y, 360.0f);
    // Only positions are transformed; colour and texture coordinates must arrive as they were
    // given.
    EXPECT_EQ(v[2].r, 10);
    EXPECT_EQ(v[2].a, 40);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_FLOAT_EQ(device.lastViewport.origin.x, 437.5f);
}

TEST(BatchRenderer, DropsTrianglesWithIndicesBeyondTheirVerticesAndCountsRefusedCalls) {
    RecordingDevice device;
    BatchRenderer renderer(&device);
    RefPtr<Texture> broken(Texture::createWithSize("broken", 4, 4));
    renderer.beginFrame(frameFor(Size{540, 960}));
    const Vertex tri[3] = {{0, 0, 0, 0, {}}, {10, 0, 0, 0, {}}, {0, 10, 0, 0, {}}};
    // The second triangle names vertex 7 of a list of three. It has to go as a whole, since
    // removing one index alone would shift the grouping of all that follow.
    const uint16_t idx[6] = {0, 1, 2, 0, 1, 7};
    renderer.drawTriangles(nullptr, BlendMode::Alpha, tri, 3, idx, 6);
    quad(renderer, broken.get(), BlendMode::Alpha);
    renderer.endFrame();
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].indices.size(), 3u);
    // A refused call is counted apart from the drawn ones: the solid triangle is the one draw
    // call, the quad the one failure.
    EXPECT_EQ(renderer.getLastFrameStats().failedCalls, 1u);
    EXPECT_EQ(renderer.getLastFrameStats().drawCalls, 1u);
}

TEST(BatchRenderer, ASceneOfManySpritesFromOneSheetAndLabelsNeedsOneCallPerTexture) {
    testsupport::EngineHarness harness;
    RecordingDevice device;
    BatchRenderer renderer(&device);
    Director::getInstance()->setRenderer(&renderer);
    RefPtr<PixelTexture> sheet(PixelTexture::create("sheet", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)));
    Scene* scene = Scene::create();
    for (int i = 0; i < 500; ++i) {
        Sprite* s = Sprite::createWithTexture(sheet.get());
        s->setPosition(static_cast<float>(i % 540), static_cast<float>(i % 960));
        // Position and rotation end up in the vertices, not in the batch key, so 500 different
        // placements can still share a call.
        s->setRotation(static_cast<float>(i));
        scene->addChild(s);
    }
    Sprite* glow = Sprite::createWithTexture(sheet.get());
    glow->setBlendMode(BlendMode::Additive);
    // Drawn after the alpha sprites, the additive one costs a single switch. In the middle of them
    // it would split their run and make three calls.
    scene->addChild(glow, 5);
    harness.run(scene);
    harness.stepFrames(1);
    EXPECT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(renderer.getLastFrameStats().triangles, 501u * 2);
    // The renderer is a local of this test, so Director has to let go of it before it is
    // destroyed.
    Director::getInstance()->setRenderer(nullptr);
}

namespace {

/// What a frame of the skip tests holds; each case changes one thing of it.
struct SkipFrame {
    RenderFrame frame = frameFor(Size{540, 960});
    const Texture* texture = nullptr;
    BlendMode blend = BlendMode::Alpha;
    float x = 20.0f;
    uint8_t alpha = 255;
    bool extraQuad = false;
};

// Draws one whole frame that depends on nothing but f, so equal descriptions give the renderer
// equal frames to compare.
void drawSkipFrame(BatchRenderer& r, const SkipFrame& f) {
    r.beginFrame(f.frame);
    Vertex q[4] = {{f.x, 20, 0, 1, {}}, {f.x + 10, 20, 1, 1, {}}, {f.x, 30, 0, 0, {}}, {f.x + 10, 30, 1, 0, {}}};
    for (Vertex& v : q) {
        v.color.a = f.alpha;
    }
    r.drawQuad(f.texture, f.blend, q);
    if (f.extraQuad) {
        quad(r, nullptr, BlendMode::Alpha, 200, 200);
    }
    r.endFrame();
}

} // namespace

TEST(BatchRenderer, AFrameThatRepeatsTheLastPresentedOneIsNotSentAgainAndAnyChangeIs) {
    RefPtr<PixelTexture> pixels(PixelTexture::create("skip-pixels", 2, 2, std::vector<uint8_t>(16, 200)));
    // Same size and same bytes as the first texture, so only the identity of the object differs.
    RefPtr<PixelTexture> other(PixelTexture::create("skip-other", 2, 2, std::vector<uint8_t>(16, 200)));
    struct Case {
        const char* change;
        std::function<void(SkipFrame&)> apply;
    };
    // Swapping in an equal-looking texture must count as a change, and so must new pixels in the
    // same texture object, where neither the pointer nor any vertex differs. The altered pixels
    // stay for the later cases, which does no harm because each case first draws two equal frames
    // of its own.
    const std::vector<Case> cases = {
        {"a vertex moves by a hundredth of a point", [](SkipFrame& f) { f.x += 0.01f; }},
        {"a colour changes by one step", [](SkipFrame& f) { f.alpha = 254; }},
        {"the blend mode changes", [](SkipFrame& f) { f.blend = BlendMode::Additive; }},
        {"a quad is added", [](SkipFrame& f) { f.extraQuad = true; }},
        {"another texture of the same pixels", [&](SkipFrame& f) { f.texture = other.get(); }},
        {"the texture's pixels change",
         [&](SkipFrame&) { pixels->setPixels(2, 2, std::vector<uint8_t>(16, 10)); }},
        {"the window is resized", [](SkipFrame& f) { f.frame = frameFor(Size{600, 960}); }},
        {"the clear colour changes", [](SkipFrame& f) { f.frame.clearColor = Color4B{1, 0, 0, 255}; }},
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        BatchRenderer renderer(&device);
        SkipFrame frame;
        frame.texture = pixels.get();
        drawSkipFrame(renderer, frame);
        drawSkipFrame(renderer, frame);
        EXPECT_EQ(device.ended, 1) << c.change;
        EXPECT_TRUE(renderer.wasLastFrameSkipped()) << c.change;
        c.apply(frame);
        drawSkipFrame(renderer, frame);
        EXPECT_EQ(device.ended, 2) << c.change;
        EXPECT_FALSE(renderer.wasLastFrameSkipped()) << c.change;
        // Every frame drawn is either presented or skipped: three drawn are the first and the
        // changed one presented, the repeat skipped.
        EXPECT_EQ(renderer.getFramesDrawn(), 3u) << c.change;
        EXPECT_EQ(renderer.getFramesPresented(), 2u) << c.change;
        EXPECT_EQ(renderer.getFramesSkipped(), 1u) << c.change;
    }
}

TEST(BatchRenderer, InvalidatingANewDeviceOrTurningTheSkipOffPresentsTheSameFrameAgain) {
    struct Case {
        const char* what;
        std::function<void(BatchRenderer&, RenderDevice&)> between;
    };
    RecordingDevice spare;
    const std::vector<Case> cases = {
        {"invalidated (window uncovered)", [](BatchRenderer& r, RenderDevice&) { r.invalidate(); }},
        {"the same device set again", [](BatchRenderer& r, RenderDevice& d) { r.setDevice(&d); }},
        {"skip off", [](BatchRenderer& r, RenderDevice&) { r.setSkipUnchangedFrames(false); }},
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        BatchRenderer renderer(&device);
        drawSkipFrame(renderer, SkipFrame{});
        drawSkipFrame(renderer, SkipFrame{});
        ASSERT_EQ(device.ended, 1) << c.what;
        c.between(renderer, device);
        drawSkipFrame(renderer, SkipFrame{});
        drawSkipFrame(renderer, SkipFrame{});
        // One frame was presented before the change. With skipping still on, the third frame goes
        // out and the fourth is skipped again, making 2; with it off both go out, making 3.
        const int expected = renderer.isSkippingUnchangedFrames() ? 2 : 3;
        EXPECT_EQ(device.ended, expected) << c.what;
    }
}

/*
 * Draws the same quads with the engine's rasterizer and with SDL's software renderer and compares
 * the pixels. One fixture covers upright, rotated, tinted, additive and untextured quads, and
 * drawFixture() sends it to either renderer through their common BatchRenderer interface. Pixels
 * near an edge in the reference picture are left out, because the two may cover edges differently.
 * A second test checks the rasterizer alone, with a viewport narrower than the frame.
 */
#include "engine/base/RefPtr.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/PixelTexture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

// The offscreen target draws with the engine's own rasterizer; SDL's software geometry call is the
// reference it must keep matching.
namespace {

/// SDL's software renderer on a surface, drawing with its own geometry call: the reference.
class SdlReference : public BatchRenderer {
public:
    // `renderer` is initialised from `surface`, which works because the members are declared in
    // that order. If either cannot be made, `device` stays null and isValid() tells the test.
    explicit SdlReference(int side)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {
        if (renderer) {
            device = std::make_unique<SdlRenderDevice>(renderer, false);
            setDevice(device.get());
        }
    }
    // Takes things down in the reverse order of their use: the base class lets go of the device,
    // the device goes before the renderer it draws with, and the renderer before the surface it
    // draws on.
    ~SdlReference() override {
        setDevice(nullptr);
        device.reset();
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        if (surface) {
            SDL_FreeSurface(surface);
        }
    }
    bool isValid() const { return device != nullptr; }
    // Row 0 is the top. Coordinates outside the surface give transparent black.
    Color4B getPixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
            return Color4B{0, 0, 0, 0};
        }
        // Steps by `pitch`, since a surface's rows may be padded beyond four bytes a pixel. RGBA32
        // lays the bytes out in memory as red, green, blue, alpha.
        const auto* p = static_cast<const uint8_t*>(surface->pixels) +
                        static_cast<std::size_t>(y) * surface->pitch + x * 4;
        return Color4B{p[0], p[1], p[2], p[3]};
    }

private:
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    std::unique_ptr<SdlRenderDevice> device;
};

constexpr int side = 200;

/// Smooth colours and a soft alpha edge: the two paths may sample a neighbouring texel (SDL
/// filters upright quads and places texel centres a little differently), which must stay invisible.
RefPtr<PixelTexture> gradientTexture() {
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[(y * 32 + x) * 4];
            // Neighbouring texels differ by at most 4 in red, 3 in green and 2 in blue, so
            // sampling one texel aside stays under the test's limit of 8. Alpha climbs in steps of
            // 8 from 135 to 247 at x = 14, then reaches 255.
            p[0] = static_cast<uint8_t>(60 + x * 4);
            p[1] = static_cast<uint8_t>(200 - y * 3);
            p[2] = static_cast<uint8_t>(100 + (x + y) * 2);
            p[3] = static_cast<uint8_t>(x < 15 ? 135 + x * 8 : 255);
        }
    }
    return RefPtr<PixelTexture>(PixelTexture::create("software-path-gradient", 32, 32, std::move(px)));
}

// Centre and size are in design points with y up, and `degrees` turns counterclockwise.
// `quarterTurned` leaves the shape alone and turns the texture coordinates instead.
struct Quad {
    const char* what;
    bool textured;
    BlendMode blend;
    float cx, cy, w, h, degrees;
    Color4B color;
    bool quarterTurned = false;
};

// The order matters, as later quads blend over earlier ones. The background comes first and fills
// the whole picture, so the blending has varied colours beneath it.
const std::vector<Quad>& fixture() {
    static const std::vector<Quad> quads = {
        {"opaque background", true, BlendMode::Alpha, 100, 100, 200, 200, 0, {255, 255, 255, 255}},
        {"upright sprite at 1:1", true, BlendMode::Alpha, 40, 40, 32, 32, 0, {255, 255, 255, 255}},
        {"upright tinted, half transparent", true, BlendMode::Alpha, 150, 40, 48, 40, 0, {255, 120, 60, 128}},
        {"rotated sprite", true, BlendMode::Alpha, 60, 140, 50, 50, 30, {255, 255, 255, 255}},
        {"rotated tinted", true, BlendMode::Alpha, 140, 150, 44, 30, -65, {90, 200, 255, 200}},
        {"additive glow", true, BlendMode::Additive, 110, 95, 60, 60, 0, {255, 180, 80, 160}},
        {"rotated additive", true, BlendMode::Additive, 172, 178, 40, 40, 45, {120, 120, 255, 255}},
        {"solid colour panel", false, BlendMode::Alpha, 30, 100, 24, 60, 0, {20, 40, 220, 180}},
        {"rotated solid colour", false, BlendMode::Alpha, 170, 110, 30, 30, 20, {250, 250, 20, 255}},
        {"quarter-turned sheet frame",
         true,
         BlendMode::Alpha,
         100,
         175,
         40,
         24,
         0,
         {255, 255, 255, 255},
         true},
    };
    return quads;
}

void drawFixture(BatchRenderer& r, const Texture* texture) {
    RenderFrame frame;
    // Design area, frame and viewport are equal, so one design point is one pixel and no scaling
    // enters the comparison.
    frame.designSize = Size{side, side};
    frame.frameSize = Size{side, side};
    frame.viewport = Rect{0, 0, side, side};
    frame.clearColor = Color4B{30, 30, 30, 255};
    r.beginFrame(frame);
    for (const Quad& q : fixture()) {
        const float rad = q.degrees * 3.14159265f / 180.0f, c = std::cos(rad), s = std::sin(rad);
        const float hw = q.w / 2, hh = q.h / 2;
        // bottom-left, bottom-right, top-left, top-right
        const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        // v is 1 at the bottom because texture rows run downwards while y runs up.
        const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        // Shows the texture turned a quarter clockwise: its top-left corner (0, 0) lands at the
        // quad's top right, and its right side (u = 1) along the bottom.
        const float turned[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
        Vertex quad[4];
        for (int i = 0; i < 4; ++i) {
            // Rotates the corner about the centre. At 90 degrees c is 0 and s is 1, so a corner
            // offset of (10, 0) becomes (0, 10).
            quad[i].x = q.cx + corners[i][0] * c - corners[i][1] * s;
            quad[i].y = q.cy + corners[i][0] * s + corners[i][1] * c;
            quad[i].u = q.quarterTurned ? turned[i][0] : uv[i][0];
            quad[i].v = q.quarterTurned ? turned[i][1] : uv[i][1];
            quad[i].color = q.color;
        }
        // A null texture makes the quad a plain area of its vertex colour.
        r.drawQuad(q.textured ? texture : nullptr, q.blend, quad);
    }
    r.endFrame();
}

// The largest difference among red, green and blue; alpha is left out.
int channelDiff(const Color4B& a, const Color4B& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST(SoftwarePath, MatchesSdlGeometryOnMixedQuads) {
    RefPtr<PixelTexture> texture = gradientTexture();
    ASSERT_NE(texture.get(), nullptr);
    OffscreenRenderer fast{Size{side, side}};
    SdlReference reference{side};
    ASSERT_TRUE(reference.isValid()) << SDL_GetError();
    drawFixture(fast, texture.get());
    drawFixture(reference, texture.get());
    EXPECT_EQ(fast.getLastFrameStats().failedCalls, 0u);

    // Away from edges (where the two coverage rules may pick a neighbouring pixel) they agree.
    int compared = 0, worst = 0, worstX = 0, worstY = 0;
    // The outermost pixels are skipped so that the 3x3 neighbourhood below stays inside the
    // picture. That leaves 198 x 198 = 39204 pixels to look at.
    for (int y = 1; y + 1 < side; ++y) {
        for (int x = 1; x + 1 < side; ++x) {
            const Color4B want = reference.getPixel(x, y);
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    // The reference alone decides what an edge is, so a wrong pixel from the
                    // rasterizer cannot excuse itself from the comparison.
                    edge = channelDiff(reference.getPixel(x + dx, y + dy), want) > 8;
                }
            }
            if (edge) {
                continue;
            }
            ++compared;
            const int d = channelDiff(fast.getPixel(x, y), want);
            if (d > worst) {
                worst = d, worstX = x, worstY = y;
            }
        }
    }
    // Guards against a test that passes by skipping: more than 30000 pixels must really have been
    // compared.
    EXPECT_GT(compared, side * side * 3 / 4);
    EXPECT_LE(worst, 8) << "at " << worstX << "," << worstY;

    // Every quad shows at its centre.
    for (const Quad& q : fixture()) {
        // Turns y-up design points into a row counted from the top, so a centre at y = 40 is read
        // in row 159. No edge is skipped here, and a failure names its quad.
        const int x = static_cast<int>(q.cx), y = side - 1 - static_cast<int>(q.cy);
        EXPECT_LE(channelDiff(fast.getPixel(x, y), reference.getPixel(x, y)), 8) << q.what;
    }
}

TEST(SoftwarePath, BordersOutsideTheViewportAreTheLetterboxAndNothingDrawsOnThem) {
    OffscreenRenderer fast{Size{120, 60}};
    RenderFrame frame;
    frame.designSize = Size{60, 60};
    frame.frameSize = Size{120, 60};
    // The design area keeps its size and sits in the middle, covering columns 30 to 89 and leaving
    // a bar of 30 pixels on each side.
    frame.viewport = Rect{30, 0, 60, 60};
    frame.clearColor = Color4B{0, 0, 255, 255};
    fast.beginFrame(frame);
    // A solid quad twice the design area: only the viewport may show it.
    Vertex quad[4];
    // Across the frame this reaches from column 0 to 120, so without clipping to the viewport the
    // red would cover both bars.
    const float corners[4][2] = {{-30, -30}, {90, -30}, {-30, 90}, {90, 90}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].color = Color4B{255, 0, 0, 255};
    }
    fast.drawQuad(nullptr, BlendMode::Alpha, quad);
    fast.endFrame();
    // The bars, and the line that edges the design area inside them.
    EXPECT_EQ(fast.getPixel(10, 30), SdlRenderDevice::letterboxColor);
    // Column 27 is the last of the plain bar. The edge line takes the two columns next to the
    // design area, 28 and 29 here and 90 and 91 on the right.
    EXPECT_EQ(fast.getPixel(27, 30), SdlRenderDevice::letterboxColor);
    EXPECT_EQ(fast.getPixel(28, 30), SdlRenderDevice::letterboxEdgeColor);
    EXPECT_EQ(fast.getPixel(29, 30), SdlRenderDevice::letterboxEdgeColor);
    EXPECT_EQ(fast.getPixel(30, 30), (Color4B{255, 0, 0, 255}));
    // The last column and the bottom row of the viewport still belong to the quad, which catches
    // clipping that is one pixel too tight.
    EXPECT_EQ(fast.getPixel(89, 59), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(fast.getPixel(90, 0), SdlRenderDevice::letterboxEdgeColor);
    EXPECT_EQ(fast.getPixel(91, 59), SdlRenderDevice::letterboxEdgeColor);
    EXPECT_EQ(fast.getPixel(92, 30), SdlRenderDevice::letterboxColor);
}

} // namespace

/*
 * Checks the software rasterizer pixel by pixel against values worked out by hand or by plain
 * reference formulas. The tests mostly draw through a Canvas, which owns the pixel buffer and the
 * rasterizer aimed at it; rectangles are given as top left, top right, bottom left and bottom
 * right, and usually drawn as triangles 0,1,2 and 2,1,3. Some tests compare whole spans with a
 * formula at different lengths, another compares two ways of drawing one shape. The last test has
 * a separate rasterizer trace shapes into rows, lets RowFiller colour those rows, and demands the
 * same image as drawing directly.
 */
#include "engine/render/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// A small RGBA canvas filled with one colour.
struct Canvas {
    // The rasterizer is aimed at this vector's storage, so the vector must keep its size and a
    // Canvas must not be copied: the copy's rasterizer would be left aimed at the original's
    // pixels. Rows follow each other without a gap, width * 4 bytes apart.
    Canvas(int w, int h, Color4B fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {
        for (int i = 0; i < w * h; ++i) {
            pixels[i * 4] = fill.r, pixels[i * 4 + 1] = fill.g, pixels[i * 4 + 2] = fill.b,
                       pixels[i * 4 + 3] = fill.a;
        }
        raster.setTarget(PixelImage{pixels.data(), w, h, w * 4});
    }
    Color4B at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return Color4B{p[0], p[1], p[2], p[3]};
    }
    int width, height;
    std::vector<uint8_t> pixels;
    SoftwareRasterizer raster;
};

// Texture coordinates run from 0 to 1 across the whole texture. The texture tests pass {} as the
// colour and expect texels unchanged, so they count on Color4B{} being opaque white.
DeviceVertex vertex(float x, float y, Color4B c = {255, 255, 255, 255}, float u = 0, float v = 0) {
    return DeviceVertex{x, y, c.r, c.g, c.b, c.a, u, v};
}

std::string show(const Color4B& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

TEST(SoftwareRasterizer, AQuadCoversThePixelsWhoseCentresItHoldsAndBlendsEachOnce) {
    // The same half-transparent rectangle as one quad, as two separate triangles, and with its
    // diagonal the other way round: the same pixels, each blended exactly once.
    const Color4B half{255, 0, 0, 128};
    // Pixel centres lie at half coordinates, so the rectangle from (2, 1) to (6, 4) holds centres
    // 2.5 to 5.5 across and 1.5 to 3.5 down: 4 × 3 = 12 pixels.
    const std::array<DeviceVertex, 4> quad = {vertex(2, 1, half), vertex(6, 1, half), vertex(2, 4, half),
                                              vertex(6, 4, half)};
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> calls;
    };
    // The first two cases share the diagonal between corners 1 and 2, within one call and across
    // two; the third shares the one between 0 and 3. A centre on a shared edge must go to exactly
    // one of the two triangles.
    const Case cases[] = {
        {"one quad", {{0, 1, 2, 2, 1, 3}}},
        {"two calls", {{0, 1, 2}, {2, 1, 3}}},
        {"other diagonal", {{0, 1, 3, 0, 3, 2}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 6, Color4B{0, 0, 0, 255});
        for (const auto& indices : c.calls) {
            ASSERT_TRUE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, quad.data(), 4, indices.data(),
                                                    static_cast<int>(indices.size())));
        }
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                // Red 255 at alpha 128 over black gives 128. Blending a second time would give
                // (255 * 128 + 128 * 127) / 255 = 192 and a missed pixel stays 0, so the one value
                // tells all three outcomes apart.
                const Color4B want = inside ? Color4B{128, 0, 0, 255} : Color4B{0, 0, 0, 255};
                EXPECT_EQ(canvas.at(x, y), want) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(SoftwareRasterizer, BlendModesFollowTheirFormulas) {
    struct Case {
        const char* what;
        BlendMode blend;
        Color4B dst, src, want;
    };
    // Alpha mixes source and target by the source's alpha and rounds: (200 * 128 + 100 * 127) /
    // 255 = 150.2, so 150. The resulting alpha is the source's plus what remains of the target's.
    // Additive adds source times alpha, 200 + 50 = 250, stops at 255 and leaves the target's alpha
    // alone.
    const Case cases[] = {
        {"alpha half", BlendMode::Alpha, {100, 100, 100, 255}, {200, 50, 0, 128}, {150, 75, 50, 255}},
        {"alpha over transparent", BlendMode::Alpha, {0, 0, 0, 0}, {200, 100, 0, 128}, {100, 50, 0, 128}},
        {"alpha opaque replaces", BlendMode::Alpha, {9, 9, 9, 9}, {1, 2, 3, 255}, {1, 2, 3, 255}},
        {"alpha zero keeps", BlendMode::Alpha, {9, 9, 9, 9}, {200, 200, 200, 0}, {9, 9, 9, 9}},
        {"additive keeps dst alpha", BlendMode::Additive, {200, 10, 0, 77}, {100, 100, 100, 128}, {250, 60, 50, 77}},
        {"additive saturates", BlendMode::Additive, {230, 250, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4, c.dst);
        const std::array<DeviceVertex, 4> quad = {vertex(0, 0, c.src), vertex(4, 0, c.src), vertex(0, 4, c.src),
                                                  vertex(4, 4, c.src)};
        const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(canvas.raster.drawTriangles(nullptr, c.blend, quad.data(), 4, indices, 6));
        // The centre of pixel (1, 2) is (1.5, 2.5), right on the diagonal x + y = 4 that both
        // triangles share, so this also checks that a pixel on the seam is blended once.
        EXPECT_EQ(show(canvas.at(1, 2)), show(c.want)) << c.what;
    }
}

/// A 4 × 4 texture whose texel (x, y) is (x·60, y·60, 7, 255).
std::vector<uint8_t> grid() {
    // Each texel differs from the others, so a pixel's colour tells which texel it came from:
    // (180, 120, 7) can be only texel (3, 2).
    std::vector<uint8_t> px(4 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &px[(y * 4 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 60), p[1] = static_cast<uint8_t>(y * 60), p[2] = 7, p[3] = 255;
        }
    }
    return px;
}

TEST(SoftwareRasterizer, TexturesMapTexelsOntoPixelsUprightScaledTurnedAndRotated) {
    std::vector<uint8_t> texels = grid();
    const PixelImage texture{texels.data(), 4, 4, 16};
    struct Case {
        const char* what;
        std::array<DeviceVertex, 4> quad; // drawn as 0,1,2 and 2,1,3
        int scale;                        // target pixels per texel
        bool transposed;                  // u follows the target's y
    };
    // In the turned case v grows along the target's x and u along its y, so pixel (1, 3) must show
    // texel (3, 1), which is (180, 60, 7).
    const Case cases[] = {
        {"upright 1:1", {vertex(0, 0, {}, 0, 0), vertex(4, 0, {}, 1, 0), vertex(0, 4, {}, 0, 1), vertex(4, 4, {}, 1, 1)},
         1, false},
        {"upright 2:1", {vertex(0, 0, {}, 0, 0), vertex(8, 0, {}, 1, 0), vertex(0, 8, {}, 0, 1), vertex(8, 8, {}, 1, 1)},
         2, false},
        {"quarter turned", {vertex(0, 0, {}, 0, 0), vertex(4, 0, {}, 0, 1), vertex(0, 4, {}, 1, 0), vertex(4, 4, {}, 1, 1)},
         1, true},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8, Color4B{0, 0, 0, 255});
        const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(canvas.raster.drawTriangles(&texture, BlendMode::Alpha, c.quad.data(), 4, indices, 6));
        for (int y = 0; y < 4 * c.scale; ++y) {
            for (int x = 0; x < 4 * c.scale; ++x) {
                const int tx = (c.transposed ? y : x) / c.scale, ty = (c.transposed ? x : y) / c.scale;
                const Color4B want{static_cast<uint8_t>(tx * 60), static_cast<uint8_t>(ty * 60), 7, 255};
                EXPECT_EQ(show(canvas.at(x, y)), show(want)) << c.what << " at " << x << "," << y;
            }
        }
    }

    // A half turn about the centre: texel (x, y) lands at (3 − x, 3 − y).
    Canvas canvas(4, 4, Color4B{0, 0, 0, 255});
    // One triangle covers the canvas, its slanted side passing through (0, 0). Its coordinates
    // reach 2 at corners off the canvas so that within it u is (4 - x) / 4 and v is (4 - y) / 4.
    // The centre of pixel (2, 1) gives u 0.375 and v 0.625, hence texel (1, 2).
    const std::array<DeviceVertex, 3> turned = {vertex(4, 4, {}, 0, 0), vertex(-4, 4, {}, 2, 0),
                                                vertex(4, -4, {}, 0, 2)};
    const uint32_t tri[] = {0, 1, 2};
    ASSERT_TRUE(canvas.raster.drawTriangles(&texture, BlendMode::Alpha, turned.data(), 3, tri, 3));
    EXPECT_EQ(show(canvas.at(3, 3)), show(Color4B{0, 0, 7, 255}));
    EXPECT_EQ(show(canvas.at(0, 3)), show(Color4B{180, 0, 7, 255}));
    EXPECT_EQ(show(canvas.at(2, 1)), show(Color4B{60, 120, 7, 255}));
}

TEST(SoftwareRasterizer, AQuadDrawnInOnePassMatchesItsTwoTriangles) {
    // Turned sprites and particles are drawn as one shape; the pixels must be exactly those of
    // their two triangles drawn one by one: each covered once (a half-transparent colour shows a
    // pixel blended twice or missed), the same clip. Shapes the one-pass path refuses (concave,
    // unevenly textured) must come out the same too. The texture is one colour: the texel a pixel
    // centre on a texel border picks may differ with the rounding of one plane against two,
    // and where texels land is checked on its own above.
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) {
        texels.insert(texels.end(), {90, 160, 220, 200});
    }
    const PixelImage texture{texels.data(), 4, 4, 16};
    // A fixed seed repeats the same shapes on every run of the same build, so the number in a
    // failing shape's name can be found again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Quad {
        std::string what;
        std::array<DeviceVertex, 4> corners; // drawn as 0,1,2 and 2,1,3
    };
    std::vector<Quad> quads;
    const Color4B glass{200, 80, 40, 128};
    for (int i = 0; i < 40; ++i) {
        const float cx = 4 + 40 * unit(rng), cy = 4 + 40 * unit(rng), half = 1 + 12 * unit(rng);
        const float angle = 6.2831853f * unit(rng);
        const float c = std::cos(angle) * half, s = std::sin(angle) * half;
        auto at = [&](float lx, float ly, float u, float v) {
            return vertex(cx + lx * c - ly * s, cy + lx * s + ly * c, glass, u, v);
        };
        quads.push_back({"turned square " + std::to_string(i),
                         {at(-1, -1, 0, 0), at(1, -1, 1, 0), at(-1, 1, 0, 1), at(1, 1, 1, 1)}});
    }
    // A turned square satisfies corner 3 = corner 1 + corner 2 - corner 0, so one linear mapping
    // fits its texture. The kite does not: the rule would put its last corner at (26, 30), not
    // (22, 44).
    quads.push_back({"kite", {vertex(20, 2, glass, 0, 0), vertex(40, 18, glass, 1, 0), vertex(6, 14, glass, 0, 1),
                              vertex(22, 44, glass, 1, 1)}});
    // The last corner lies inside the first triangle, so the second triangle lies inside it too
    // and its pixels are blended twice, in both canvases. Filling the outline as one shape would
    // blend them once.
    quads.push_back({"dart (concave)", {vertex(10, 10, glass, 0, 0), vertex(30, 20, glass, 1, 0),
                                        vertex(20, 30, glass, 0, 1), vertex(18, 18, glass, 1, 1)}});
    quads.push_back({"trapezoid, uneven texture", {vertex(10, 10, glass, 0, 0), vertex(40, 10, glass, 1, 0),
                                                   vertex(2, 40, glass, 0, 1), vertex(48, 40, glass, 1, 1)}});
    for (const bool textured : {false, true}) {
        for (const Quad& q : quads) {
            Canvas once(52, 52, Color4B{10, 20, 30, 255});
            Canvas split(52, 52, Color4B{10, 20, 30, 255});
            once.raster.setClip(3, 5, 47, 45);
            split.raster.setClip(3, 5, 47, 45);
            const PixelImage* tex = textured ? &texture : nullptr;
            const uint32_t six[] = {0, 1, 2, 2, 1, 3};
            ASSERT_TRUE(once.raster.drawTriangles(tex, BlendMode::Alpha, q.corners.data(), 4, six, 6));
            ASSERT_TRUE(split.raster.drawTriangles(tex, BlendMode::Alpha, q.corners.data(), 4, six, 3));
            ASSERT_TRUE(split.raster.drawTriangles(tex, BlendMode::Alpha, q.corners.data(), 4, six + 3, 3));
            int differing = 0;
            for (int y = 0; y < 52; ++y) {
                for (int x = 0; x < 52; ++x) {
                    // The counter goes up only when the pixels differ, since && skips the
                    // increment otherwise. Three messages per shape are enough to see where it
                    // went wrong without flooding the output.
                    if (show(once.at(x, y)) != show(split.at(x, y)) && differing++ < 3) {
                        ADD_FAILURE() << q.what << (textured ? ", textured" : "") << " at " << x << "," << y
                                      << ": " << show(once.at(x, y)) << " drawn once, " << show(split.at(x, y))
                                      << " as two triangles";
                    }
                }
            }
        }
    }
}

TEST(SoftwareRasterizer, TexturedRowsMatchThePerPixelFormulaAtEveryLength) {
    // Wide spans go four pixels at a time, the rest one by one; every way through must give the
    // formula's value: upright quads and triangles whose texel row moves along the span, texel
    // coordinates inside the texture and running off its left edge (clamped to the first texel).
    std::vector<uint8_t> texels(11 * 4);
    // Red rises by 20 and green falls by 9 from texel to texel, so a span shifted by one texel
    // shows. Alpha climbs from 0 in steps of 25 and ends at 255, which puts clear, partial and
    // opaque texels in one row.
    for (int x = 0; x < 11; ++x) {
        texels[x * 4] = static_cast<uint8_t>(20 * x + 3), texels[x * 4 + 1] = static_cast<uint8_t>(250 - 9 * x),
                   texels[x * 4 + 2] = 90, texels[x * 4 + 3] = static_cast<uint8_t>(x == 10 ? 255 : x * 25);
    }
    const PixelImage texture{texels.data(), 11, 1, 44};
    const Color4B dst{40, 100, 250, 200};
    struct Case {
        const char* what;
        BlendMode blend;
        Color4B tint;
    };
    const Case cases[] = {
        {"tinted additive", BlendMode::Additive, {200, 130, 255, 190}},
        {"plain additive", BlendMode::Additive, {255, 255, 255, 255}},
        {"tinted alpha", BlendMode::Alpha, {200, 130, 255, 190}},
        {"plain alpha", BlendMode::Alpha, {255, 255, 255, 255}},
    };
    // Two roundings are in play: modulation by the tint and the additive term cut the fraction,
    // while the alpha blend goes to the nearest. For 128 / 255 the first gives 0 and the second 1.
    auto floor255 = [](int v) { return v / 255; };
    auto round255 = [](int v) { return (v + 127) / 255; };
    for (const Case& c : cases) {
        for (const bool rowMoves : {false, true}) {
            for (const int shift : {0, 1}) {
                for (int width = 1; width <= 11; ++width) {
                    Canvas canvas(11, 1, dst);
                    // Texels and pixels are the same size here. With shift 1 the span begins one
                    // texel left of the texture: pixel 0 would read texel -1 and is held at 0,
                    // pixel 1 reads texel 0, and from there on x reads x - 1.
                    const float u0 = -static_cast<float>(shift) / 11.0f;
                    const float u1 = static_cast<float>(width - shift) / 11.0f;
                    // With one texel row, v up to 0.5 still reads row 0 but makes v vary along x.
                    const float v1 = rowMoves ? 0.5f : 0.0f;
                    const std::array<DeviceVertex, 4> quad = {
                        vertex(0, 0, c.tint, u0, 0), vertex(width, 0, c.tint, u1, v1),
                        vertex(0, 1, c.tint, u0, 0), vertex(width, 1, c.tint, u1, v1)};
                    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
                    ASSERT_TRUE(canvas.raster.drawTriangles(&texture, c.blend, quad.data(), 4, indices, 6));
                    for (int x = 0; x < 11; ++x) {
                        Color4B want = dst;
                        if (x < width) {
                            const uint8_t* t = &texels[std::max(x - shift, 0) * 4];
                            // The texel's alpha times the tint's, fraction cut: texel 4 has 100,
                            // and 100 * 190 / 255 gives 74.
                            const int a = floor255(t[3] * c.tint.a);
                            // Cuts the fraction twice, in this order. Texel 4 with the tint: 83 *
                            // 200 / 255 gives 65, 65 * 74 / 255 gives 18, and a target red of 40
                            // becomes 58.
                            auto add = [&](uint8_t d, int texel, int mod) {
                                return static_cast<uint8_t>(std::min(255, d + floor255(floor255(texel * mod) * a)));
                            };
                            // Rounds once, on the full sum. The same texel gives (65 * 74 + 40 *
                            // 181 + 127) / 255 = 47; dividing the two products separately could be
                            // off by one.
                            auto over = [&](uint8_t d, int texel, int mod) {
                                return static_cast<uint8_t>(round255(floor255(texel * mod) * a + d * (255 - a)));
                            };
                            if (c.blend == BlendMode::Additive) {
                                want = Color4B{add(dst.r, t[0], c.tint.r), add(dst.g, t[1], c.tint.g),
                                               add(dst.b, t[2], c.tint.b), dst.a};
                            } else {
                                want = Color4B{over(dst.r, t[0], c.tint.r), over(dst.g, t[1], c.tint.g),
                                               over(dst.b, t[2], c.tint.b),
                                               static_cast<uint8_t>(a + round255(dst.a * (255 - a)))};
                            }
                        }
                        EXPECT_EQ(show(canvas.at(x, 0)), show(want))
                            << c.what << (rowMoves ? ", texel row moving" : ", upright") << ", shift " << shift
                            << ", width " << width << " at " << x;
                    }
                }
            }
        }
    }
}

TEST(SoftwareRasterizer, GradientRowsFollowTheirColoursAtEveryLength) {
    // Wide gradient spans go four pixels at a time, the rest one by one: every pixel of every
    // length keeps its own channels, interpolated at its centre and blended over the target.
    const Color4B dst{40, 100, 250, 200};
    struct Case {
        const char* what;
        Color4B left, right;
    };
    // The last two cases make alpha change along the span as well, so a pixel's blend weight
    // differs from its neighbour's; the final one runs from fully clear to fully opaque.
    const Case cases[] = {
        {"opaque", {250, 0, 30, 255}, {10, 240, 200, 255}},
        {"translucent", {250, 0, 30, 40}, {10, 240, 200, 230}},
        {"clear to opaque", {0, 90, 255, 0}, {255, 90, 0, 255}},
    };
    for (const Case& c : cases) {
        for (int width = 1; width <= 13; ++width) {
            Canvas canvas(13, 1, dst);
            const std::array<DeviceVertex, 4> quad = {vertex(0, 0, c.left), vertex(width, 0, c.right),
                                                      vertex(0, 1, c.left), vertex(width, 1, c.right)};
            const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
            ASSERT_TRUE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, quad.data(), 4, indices, 6));
            for (int x = 0; x < 13; ++x) {
                const Color4B got = canvas.at(x, 0);
                if (x >= width) {
                    EXPECT_EQ(show(got), show(dst)) << c.what << ", width " << width << " at " << x;
                    continue;
                }
                // Share of the way at the pixel's centre: at width 4, pixel 1 has 1.5 / 4 = 0.375,
                // and red from 250 to 10 gives 250 - 90 = 160.
                const double f = (x + 0.5) / width;
                auto lerp = [f](uint8_t a, uint8_t b) { return a + (b - a) * f; };
                const double a = lerp(c.left.a, c.right.a) / 255.0;
                auto over = [a](double src, uint8_t d) { return src * a + d * (1.0 - a); };
                const double want[4] = {over(lerp(c.left.r, c.right.r), dst.r), over(lerp(c.left.g, c.right.g), dst.g),
                                        over(lerp(c.left.b, c.right.b), dst.b), 255.0 * a + dst.a * (1.0 - a)};
                const uint8_t have[4] = {got.r, got.g, got.b, got.a};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(have[k], want[k], 2.0)
                        << c.what << ", width " << width << " at " << x << ", channel " << k << ": " << show(got);
                }
            }
        }
    }
}

TEST(SoftwareRasterizer, ClipAndBadInputLeavePixelsOutsideUntouched) {
    Canvas canvas(10, 10, Color4B{0, 0, 0, 255});
    // The right and bottom limits are exclusive: columns 2 to 6 and rows 3 to 7, so 5 × 5 = 25
    // pixels.
    canvas.raster.setClip(2, 3, 7, 8);
    const std::array<DeviceVertex, 3> big = {vertex(-50, -50, {0, 255, 0, 255}), vertex(100, -50, {0, 255, 0, 255}),
                                             vertex(-50, 100, {0, 255, 0, 255})};
    const uint32_t ok[] = {0, 1, 2};
    ASSERT_TRUE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, big.data(), 3, ok, 3));
    int green = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inClip = x >= 2 && x < 7 && y >= 3 && y < 8;
            EXPECT_EQ(canvas.at(x, y).g, inClip ? 255 : 0) << x << "," << y;
            green += canvas.at(x, y).g == 255;
        }
    }
    EXPECT_EQ(green, 25);

    canvas.raster.resetClip();
    const std::array<DeviceVertex, 3> red = {vertex(0, 0, {255, 0, 0, 255}), vertex(10, 0, {255, 0, 0, 255}),
                                             vertex(0, 10, {255, 0, 0, 255})};
    // Index 3 does not exist with three vertices. The first triangle would be fine by itself, but
    // the call is refused as a whole, so not even that one may be drawn.
    const uint32_t stray[] = {0, 1, 2, 0, 1, 3};
    EXPECT_FALSE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, red.data(), 3, stray, 6));
    EXPECT_FALSE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, red.data(), -1, ok, 3));
    const PixelImage empty{};
    EXPECT_FALSE(canvas.raster.drawTriangles(&empty, BlendMode::Alpha, red.data(), 3, ok, 3));
    // A corner that is not a number does not make the call fail: the triangle is passed over and
    // the call still returns true, unlike the refused calls above.
    const std::array<DeviceVertex, 3> nan = {vertex(0, 0), vertex(std::nanf(""), 0), vertex(0, 10)};
    EXPECT_TRUE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, nan.data(), 3, ok, 3));
    EXPECT_EQ(canvas.at(1, 1).r, 0) << "nothing of a refused or degenerate batch is drawn";

    // Far-off corners and a sliver with an extreme texture gradient stay within the target.
    std::vector<uint8_t> texel = {1, 2, 3, 255};
    const PixelImage one{texel.data(), 1, 1, 4};
    const std::array<DeviceVertex, 6> wild = {vertex(-1e30f, 5), vertex(1e30f, 5.5f), vertex(3, 1e30f),
                                              vertex(0, 0, {}, -1e20f, 0), vertex(10, 1e-4f, {}, 1e20f, 1),
                                              vertex(0, 10, {}, 0, 1e20f)};
    const uint32_t two[] = {0, 1, 2, 3, 4, 5};
    EXPECT_TRUE(canvas.raster.drawTriangles(&one, BlendMode::Alpha, wild.data(), 6, two, 6));
    // The centre (5.5, 9.5) lies outside the second triangle, whose slanted side is near x + y =
    // 10, so the colour must come from the one with the far-off corners.
    EXPECT_EQ(canvas.at(5, 9), (Color4B{1, 2, 3, 255}));
}

TEST(SoftwareRasterizer, AFillSetsItsRectangleAndNothingElse) {
    // Whole rows (filled as one run of bytes, in doubling copies: odd row counts end on a partial
    // one), part rows, a rectangle hanging off the target, and rows with a gap past their pixels.
    struct Case {
        const char* what;
        int width, height, pitch;
        int x0, y0, x1, y1;     // as given
        int wx0, wy0, wx1, wy1; // what is set
    };
    const Case cases[] = {
        {"everything", 7, 5, 28, 0, 0, 7, 5, 0, 0, 7, 5},
        {"a band of whole rows", 7, 9, 28, 0, 2, 7, 9, 0, 2, 7, 9},
        {"three whole rows", 3, 6, 12, 0, 1, 3, 4, 0, 1, 3, 4},
        {"one whole row", 5, 3, 20, 0, 1, 5, 2, 0, 1, 5, 2},
        {"part rows", 7, 5, 28, 1, 1, 6, 4, 1, 1, 6, 4},
        {"past the edges", 6, 4, 24, -3, -2, 9, 3, 0, 0, 6, 3},
        {"rows with a gap", 4, 5, 24, 0, 0, 4, 5, 0, 0, 4, 5},
        {"empty", 4, 4, 16, 2, 1, 2, 3, 0, 0, 0, 0},
    };
    const uint8_t before[4] = {1, 2, 3, 4};
    const uint8_t color[4] = {200, 100, 50, 255};
    for (const Case& c : cases) {
        // The bytes that belong to no pixel start as 7: the gaps between rows and 8 more after the
        // last row. A fill that runs too far leaves a trace there.
        std::vector<uint8_t> pixels(static_cast<std::size_t>(c.pitch) * c.height + 8, 7);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                std::memcpy(&pixels[static_cast<std::size_t>(y) * c.pitch + x * 4], before, 4);
            }
        }
        const std::vector<uint8_t> original = pixels;
        SoftwareRasterizer raster;
        raster.setTarget(PixelImage{pixels.data(), c.width, c.height, c.pitch});
        raster.fill(c.x0, c.y0, c.x1, c.y1, Color4B{color[0], color[1], color[2], color[3]});
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Turns a byte's position back into a pixel. In the case with a gap, 24 bytes per row
            // for 4 pixels, byte 17 comes out as x = 4, which is past the last pixel and must keep
            // its value.
            const int y = static_cast<int>(i / c.pitch), x = static_cast<int>(i % c.pitch) / 4;
            const bool inside = y < c.height && x >= c.wx0 && x < c.wx1 && y >= c.wy0 && y < c.wy1;
            const uint8_t want = inside ? color[i % 4] : original[i];
            ASSERT_EQ(pixels[i], want) << c.what << ": byte " << i << " (" << x << "," << y << ")";
        }
    }
}

// The seam runs along x + y = 64, so in row 20 the first three columns lie in one triangle and the
// last two in the other, and the colour has to run on across it. At column 48, f is 48.5 / 64 =
// 0.758, so red is about 62.
TEST(SoftwareRasterizer, VertexColoursBlendAcrossATriangle) {
    Canvas canvas(64, 64, Color4B{0, 0, 0, 255});
    const std::array<DeviceVertex, 4> quad = {vertex(0, 0, {255, 0, 0, 255}), vertex(64, 0, {0, 0, 255, 255}),
                                              vertex(0, 64, {255, 0, 0, 255}), vertex(64, 64, {0, 0, 255, 255})};
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(canvas.raster.drawTriangles(nullptr, BlendMode::Alpha, quad.data(), 4, indices, 6));
    for (int x : {0, 16, 31, 48, 63}) {
        const Color4B c = canvas.at(x, 20);
        const float f = (x + 0.5f) / 64.0f;
        EXPECT_NEAR(c.r, 255 * (1 - f), 1.5) << x;
        EXPECT_NEAR(c.b, 255 * f, 1.5) << x;
    }
}

} // namespace

/// Fills traced shapes by TracedRow's rules, one pixel at a time: what a device that draws the
/// traced rows (the browser's WebGL) computes.
struct RowFiller : ShapeTracer {
    explicit RowFiller(Canvas& c) : canvas(c) {}
    // Colours each row from x0 up to but not including x1 and blends it straight into the canvas's
    // bytes. Nothing here checks bounds or a clip: the rows must already be cut to the target when
    // they arrive.
    void shape(const TracedShape& shape, const TracedRow* rows, int rowCount) override {
        ++shapes;
        // Values carry 16 fraction bits, so 98304 stands for 1.5 and gives 1. Clamping after the
        // shift holds coordinates that run off the texture at its border texels and keeps colours
        // within 0 to 255.
        const auto channel = [](int64_t v, int64_t top) { return static_cast<int>(std::clamp<int64_t>(v >> 16, 0, top)); };
        const auto floor255 = [](int v) { return v / 255; };
        const auto round255 = [](int v) { return (2 * v + 255) / 510; };
        for (int i = 0; i < rowCount; ++i) {
            const TracedRow& row = rows[i];
            for (int x = row.x0; x < row.x1; ++x) {
                const int64_t k = x - row.x0;
                int color[4], src[4];
                for (int c = 0; c < 4; ++c) {
                    // Shaded shapes step their colour along the row, None means white with full
                    // alpha, and the remaining case is one colour for the whole shape.
                    color[c] = shape.tint == TracedShape::Tint::Shaded ? channel(row.c[c] + shape.dc[c] * k, 255)
                               : shape.tint == TracedShape::Tint::None ? 255
                                                                       : shape.color[c];
                    src[c] = color[c];
                }
                if (shape.texture) {
                    const int tx = channel(row.s + shape.ds * k, shape.texture->width - 1);
                    const int ty = channel(row.t + shape.dt * k, shape.texture->height - 1);
                    const uint8_t* texel = shape.texture->pixels + ty * shape.texture->pitch + tx * 4;
                    for (int c = 0; c < 4; ++c) {
                        src[c] = floor255(texel[c] * color[c]);
                    }
                }
                uint8_t* d = &canvas.pixels[(static_cast<std::size_t>(row.y) * canvas.width + x) * 4];
                const int a = src[3];
                for (int c = 0; c < 3; ++c) {
                    // The additive term cuts its fraction and the alpha blend rounds to the
                    // nearest, like the formulas in the textured row test; swapping the two would
                    // put channels off by one.
                    d[c] = static_cast<uint8_t>(shape.blend == BlendMode::Additive
                                                    ? std::min(255, d[c] + floor255(src[c] * a))
                                                    : round255(src[c] * a + d[c] * (255 - a)));
                }
                if (shape.blend == BlendMode::Alpha) {
                    // The target's alpha moves towards 255 by the share a / 255: 200 under a = 74
                    // becomes (255 * 74 + 200 * 181) / 255 = 216. Additive drawing leaves it as it
                    // was.
                    d[3] = static_cast<uint8_t>(round255(255 * a + d[3] * (255 - a)));
                }
            }
        }
    }
    Canvas& canvas;
    int shapes = 0;
};

TEST(SoftwareRasterizer, TracedRowsFilledByTheirRulesDrawWhatTheRasterizerDraws) {
    // A texture of uneven colours and alphas, and shapes of every kind the rasterizer tells
    // apart: upright rectangles scaled up and down, turned quads, single triangles with one
    // colour or vertex colours, each blend mode, clipped and not.
    std::vector<uint8_t> texels(7 * 5 * 4);
    // 97 shares no factor with 256, so the 140 bytes are all different and a wrong texel or
    // channel is unlikely to go unnoticed.
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<uint8_t>((i * 97 + 31) % 256);
    }
    const PixelImage texture{texels.data(), 7, 5, 7 * 4};
    const Color4B white{255, 255, 255, 255}, tint{200, 120, 60, 180};
    auto quad = [](float x, float y, float w, float h, float turn, Color4B c) {
        std::vector<DeviceVertex> v;
        const float cs = std::cos(turn), sn = std::sin(turn);
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& k : corners) {
            const float dx = (k[0] - 0.5f) * w, dy = (k[1] - 0.5f) * h;
            v.push_back(vertex(x + dx * cs - dy * sn, y + dx * sn + dy * cs, c, k[0], k[1]));
        }
        return v;
    };
    struct Case {
        const char* what;
        std::vector<DeviceVertex> vertices;
        std::vector<uint32_t> indices;
        bool textured;
        BlendMode blend;
        bool clipped;
    };
    const std::vector<uint32_t> twoTriangles = {0, 1, 2, 2, 1, 3};
    const Case cases[] = {
        {"upright, scaled up", quad(15.3f, 12.7f, 23.1f, 17.6f, 0, white), twoTriangles, true, BlendMode::Alpha, false},
        {"upright, scaled down, tinted", quad(9.1f, 8.4f, 4.3f, 3.7f, 0, tint), twoTriangles, true, BlendMode::Alpha, false},
        {"upright, solid, clipped", quad(10.5f, 10.5f, 30, 30, 0, tint), twoTriangles, false, BlendMode::Alpha, true},
        {"turned", quad(16.2f, 15.9f, 19.7f, 13.1f, 0.61f, white), twoTriangles, true, BlendMode::Alpha, false},
        {"turned, additive, clipped", quad(14.0f, 13.3f, 21.4f, 9.2f, -1.1f, tint), twoTriangles, true,
         BlendMode::Additive, true},
        {"vertex colours", {vertex(2.2f, 1.7f, {255, 0, 40, 255}, 0, 0), vertex(29.6f, 6.1f, {0, 255, 90, 120}, 1, 0.2f),
                            vertex(9.4f, 28.8f, {30, 60, 255, 200}, 0.3f, 1)},
         {0, 1, 2}, true, BlendMode::Alpha, false},
        {"vertex colours, solid, additive", {vertex(30.1f, 2.3f, {255, 0, 40, 255}), vertex(1.6f, 12.9f, {0, 255, 90, 60}),
                                             vertex(21.7f, 29.2f, {30, 60, 255, 200})},
         {0, 1, 2}, false, BlendMode::Additive, true},
    };
    for (const Case& c : cases) {
        Canvas drawn(32, 32, Color4B{20, 40, 60, 255});
        Canvas filled(32, 32, Color4B{20, 40, 60, 255});
        for (Canvas* canvas : {&drawn, &filled}) {
            if (c.clipped) {
                canvas->raster.setClip(3, 4, 27, 25);
            }
        }
        const PixelImage* image = c.textured ? &texture : nullptr;
        const int vertexCount = static_cast<int>(c.vertices.size()), indexCount = static_cast<int>(c.indices.size());
        ASSERT_TRUE(drawn.raster.drawTriangles(image, c.blend, c.vertices.data(), vertexCount, c.indices.data(), indexCount));
        RowFiller filler(filled);
        // The tracer needs the target's size and clip, not its pixels.
        SoftwareRasterizer tracer;
        tracer.setTarget(PixelImage{nullptr, 32, 32, 32 * 4});
        // RowFiller writes wherever a row tells it to, so the clip has to be set here for the rows
        // to come out cut.
        if (c.clipped) {
            tracer.setClip(3, 4, 27, 25);
        }
        ASSERT_TRUE(tracer.traceTriangles(image, c.blend, c.vertices.data(), vertexCount, c.indices.data(), indexCount,
                                          filler));
        EXPECT_GT(filler.shapes, 0) << c.what;
        int changed = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(filled.at(x, y), drawn.at(x, y)) << c.what << " at " << x << "," << y;
                changed += !(drawn.at(x, y) == Color4B{20, 40, 60, 255});
            }
        }
        // Two untouched canvases would also be equal, so the shape must have changed some pixels.
        EXPECT_GT(changed, 8) << c.what << " draws something";
    }
}

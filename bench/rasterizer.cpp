// The software rasterizer's own cost per case, on a 540 × 960 target, in the shapes a game frame
// is made of. Each iteration draws one batch of the case; the counter
//   ns_per_px   wall time per covered pixel (the batch's covered area / its time)
// shows the per-pixel cost, and the time per iteration includes each shape's setup.
//   clear        fill of the whole target (every frame starts with one)
//   particles    64 glow quads of 30 px, additive, turned at random angles (explosions)
//   trail        16 upright glow quads of 54 px, additive (comet trails, the turbo jet)
//   stars        256 upright tinted 17 px quads, alpha (the scrolling star field)
//   sprites      32 upright 64 px sprites, alpha, untinted
//   turned       32 of the same sprites turned at random angles
//   trace        traceTriangles of all of the above but the clear (what the WebGL device asks of
//                the rasterizer each frame), to a tracer that only reads the rows it is told

#include "engine/render/SoftwareRasterizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace engine;

namespace {

constexpr int targetW = 540;
constexpr int targetH = 960;

/// A soft disc on clear texels, like the shipped glow and star images.
std::vector<uint8_t> discPixels(int size) {
    std::vector<uint8_t> px(static_cast<std::size_t>(size) * size * 4, 0);
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x - c, y - c) / c;
            uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = 250;
            p[1] = static_cast<uint8_t>(200 - 60 * std::min(d, 1.0f));
            p[2] = 90;
            p[3] = d < 1.0f ? static_cast<uint8_t>(255 * (1.0f - d)) : 0;
        }
    }
    return px;
}

struct Quads {
    std::vector<DeviceVertex> vertices;
    std::vector<uint32_t> indices;
    double area = 0.0;
};

/// `count` square quads of `size` px at seeded places, turned by a random angle when `turned`.
Quads makeQuads(int count, float size, bool turned, uint8_t alpha, uint8_t tint, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(size, targetW - size), y(size, targetH - size), angle(0.0f, 6.2831853f);
    Quads q;
    for (int i = 0; i < count; ++i) {
        const float cx = x(rng), cy = y(rng);
        const float a = turned ? angle(rng) : 0.0f;
        const float c = std::cos(a) * size * 0.5f, s = std::sin(a) * size * 0.5f;
        const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const auto base = static_cast<uint32_t>(q.vertices.size());
        for (int k = 0; k < 4; ++k) {
            const float lx = corner[k][0], ly = corner[k][1];
            const float px = turned ? cx + lx * c - ly * s : cx + lx * size * 0.5f;
            const float py = turned ? cy + lx * s + ly * c : cy + ly * size * 0.5f;
            q.vertices.push_back(DeviceVertex{px, py, tint, tint, 255, alpha, uv[k][0], uv[k][1]});
        }
        for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) {
            q.indices.push_back(base + k);
        }
        q.area += static_cast<double>(size) * size;
    }
    return q;
}

struct Target {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<std::size_t>(targetW) * targetH * 4, 0);
    PixelImage image{pixels.data(), targetW, targetH, targetW * 4};
};

void run(benchmark::State& state, const Quads& quads, int textureSize, BlendMode blend) {
    Target target;
    SoftwareRasterizer r;
    r.setTarget(target.image);
    r.fill(0, 0, targetW, targetH, Color4B{8, 10, 30, 255});
    std::vector<uint8_t> texels = discPixels(textureSize);
    const PixelImage texture{texels.data(), textureSize, textureSize, textureSize * 4};
    for (auto _ : state) {
        r.drawTriangles(&texture, blend, quads.vertices.data(), static_cast<int>(quads.vertices.size()),
                        quads.indices.data(), static_cast<int>(quads.indices.size()));
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        benchmark::Counter(quads.area * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Clear(benchmark::State& state) {
    Target target;
    SoftwareRasterizer r;
    r.setTarget(target.image);
    for (auto _ : state) {
        r.fill(0, 0, targetW, targetH, Color4B{8, 10, 30, 255});
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(targetW) * targetH * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_Particles(benchmark::State& state) {
    run(state, makeQuads(64, 30.0f, true, 200, 255, 1), 32, BlendMode::Additive);
}

void BM_Trail(benchmark::State& state) {
    run(state, makeQuads(16, 54.0f, false, 200, 255, 2), 32, BlendMode::Additive);
}

void BM_Stars(benchmark::State& state) {
    run(state, makeQuads(256, 17.0f, false, 180, 200, 3), 16, BlendMode::Alpha);
}

void BM_Sprites(benchmark::State& state) {
    run(state, makeQuads(32, 64.0f, false, 255, 255, 4), 64, BlendMode::Alpha);
}

void BM_Turned(benchmark::State& state) {
    run(state, makeQuads(32, 64.0f, true, 255, 255, 5), 64, BlendMode::Alpha);
}

/// Reads what a device reads of each traced row, so none of the tracing is optimised away.
class SumTracer : public ShapeTracer {
public:
    int64_t sum = 0;
    void shape(const TracedShape& shape, const TracedRow* rows, int rowCount) override {
        sum += shape.ds + shape.dt;
        for (int i = 0; i < rowCount; ++i) {
            sum += rows[i].x0 + rows[i].x1 + rows[i].s + rows[i].t;
            if (shape.tint == TracedShape::Tint::Shaded) {
                sum += rows[i].c[0] + rows[i].c[3];
            }
        }
    }
};

void BM_Trace(benchmark::State& state) {
    struct Case {
        Quads quads;
        std::vector<uint8_t> texels;
        PixelImage texture;
        BlendMode blend;
    };
    std::vector<Case> cases;
    const auto add = [&](Quads q, int size, BlendMode blend) {
        cases.push_back(Case{std::move(q), discPixels(size), PixelImage{}, blend});
        cases.back().texture = PixelImage{cases.back().texels.data(), size, size, size * 4};
    };
    add(makeQuads(256, 17.0f, false, 180, 200, 3), 16, BlendMode::Alpha);
    add(makeQuads(32, 64.0f, false, 255, 255, 4), 64, BlendMode::Alpha);
    add(makeQuads(32, 64.0f, true, 255, 255, 5), 64, BlendMode::Alpha);
    add(makeQuads(64, 30.0f, true, 200, 255, 1), 32, BlendMode::Additive);
    add(makeQuads(16, 54.0f, false, 200, 255, 2), 32, BlendMode::Additive);
    SoftwareRasterizer r;
    r.setTarget(PixelImage{nullptr, targetW, targetH, targetW * 4});
    SumTracer tracer;
    for (auto _ : state) {
        for (Case& c : cases) {
            r.traceTriangles(&c.texture, c.blend, c.quads.vertices.data(), static_cast<int>(c.quads.vertices.size()),
                             c.quads.indices.data(), static_cast<int>(c.quads.indices.size()), tracer);
        }
        benchmark::DoNotOptimize(tracer.sum);
    }
}

BENCHMARK(BM_Clear);
BENCHMARK(BM_Particles);
BENCHMARK(BM_Trail);
BENCHMARK(BM_Stars);
BENCHMARK(BM_Sprites);
BENCHMARK(BM_Turned);
BENCHMARK(BM_Trace);

} // namespace

BENCHMARK_MAIN();

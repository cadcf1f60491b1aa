#include "engine/render/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

/// x / 255 rounded down, exact for 0 <= x <= 255 * 255: the rounding SDL's blitters use, which
/// keeps stacked tints and glows as bright as they were.
inline uint32_t floor255(uint32_t x) {
    return ((x + 1) * 257) >> 16;
}

enum class Tint { None, Uniform, Shaded };

/// A plane over the target, in 16.16 fixed point per pixel step along x.
/// Left uninitialised by default: a triangle sets up only the planes its kind reads, and clearing
/// the colour planes of every sprite's quad showed up in profiles.
struct Plane {
    double atOrigin; // value at target (0, 0)
    double dx;
    double dy;
    int64_t step() const { return toFixed(dx); }
    int64_t at(double x, double y) const { return toFixed(atOrigin + dx * x + dy * y); }
    // Truncation is a 1/65536 step off at most. The range keeps the cast, and a span's worth of
    // steps from a sliver triangle's steep gradient, within 64 bits.
    static int64_t toFixed(double v) { return static_cast<int64_t>(std::clamp(v, -1e9, 1e9) * 65536.0); }
};

struct Edge {
    double x0 = 0.0, y0 = 0.0, slope = 0.0;
    double at(double y) const { return x0 + (y - y0) * slope; }
};

/// The edge from p to q, always built from the upper vertex so two triangles sharing it compute
/// the very same crossings (no gaps, no pixel drawn twice).
Edge edgeOf(const DeviceVertex& p, const DeviceVertex& q) {
    const bool pFirst = p.y < q.y || (p.y == q.y && p.x <= q.x);
    const DeviceVertex& top = pFirst ? p : q;
    const DeviceVertex& bottom = pFirst ? q : p;
    Edge e;
    e.x0 = top.x;
    e.y0 = top.y;
    const double dy = static_cast<double>(bottom.y) - top.y;
    e.slope = dy > 0.0 ? (static_cast<double>(bottom.x) - top.x) / dy : 0.0;
    return e;
}

/// First pixel index whose centre is at or past `coordinate`, within [lo, hi].
int firstCentreAtOrAfter(double coordinate, int lo, int hi) {
    const double c = std::ceil(coordinate - 0.5);
    if (!(c > lo)) {
        return lo;
    }
    if (c > hi) {
        return hi;
    }
    return static_cast<int>(c);
}

constexpr double noSplit = std::numeric_limits<double>::infinity();

/// One side of a convex shape, from its top vertex down to its bottom one: up to three edges,
/// the next one taking over from the row whose centre reaches the vertex between them.
struct Side {
    Edge edge[3];
    double split[2] = {noSplit, noSplit};
    double at(double y) const {
        return y < split[0] ? edge[0].at(y) : y < split[1] ? edge[1].at(y) : edge[2].at(y);
    }
};

/// A convex shape to fill (a triangle, or a quad drawn in one pass), with what its pixels take.
struct Shape {
    const PixelImage* texture = nullptr;
    Side left, right; // the two sides; which is which on screen does not matter
    int yBegin = 0, yEnd = 0;
    Plane s{}, t{};   // texel coordinates, zero when untextured
    Plane color[4];   // r, g, b, a, set (and read) only when shaded
    uint32_t uniform[4] = {255, 255, 255, 255};
    bool upright = false; // an upright rectangle: every row spans the same pixels and texel columns
};

// Pixels are handled as one 32-bit word, r in the low byte (RGBA bytes on a little-endian
// machine), two channels per multiply: r and b in one word, g and a in another.
constexpr uint32_t lanes = 0x00FF00FFu;

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

/// div255 in both 16-bit lanes.
inline uint32_t div255Lanes(uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & lanes)) >> 8) & lanes;
}

/// floor255 in both 16-bit lanes.
inline uint32_t floor255Lanes(uint32_t x) {
    return ((x + 0x00010001u + ((x >> 8) & lanes)) >> 8) & lanes;
}

/// `s` is the source pixel, its alpha in the top byte.
template <bool Additive>
inline void blendPixel(uint8_t* d, uint32_t s) {
    const uint32_t sa = s >> 24;
    if (sa == 0) {
        return;
    }
    const uint32_t dv = load32(d);
    if constexpr (Additive) {
        // dst + src·a per channel, saturated; dst alpha kept.
        const uint32_t rb = (dv & lanes) + floor255Lanes((s & lanes) * sa);
        const uint32_t g = ((dv >> 8) & 0xFFu) + floor255Lanes(((s >> 8) & 0xFFu) * sa);
        const uint32_t rbOver = rb & 0x01000100u;
        const uint32_t rbSat = (rb | (rbOver - (rbOver >> 8))) & lanes;
        const uint32_t gSat = g > 255 ? 255 : g;
        store32(d, rbSat | (gSat << 8) | (dv & 0xFF000000u));
    } else {
        if (sa == 255) {
            store32(d, s);
            return;
        }
        const uint32_t ia = 255 - sa;
        // The alpha lane blends 255 over dst alpha: a + dst_a·(1−a).
        const uint32_t rb = div255Lanes((s & lanes) * sa + (dv & lanes) * ia);
        const uint32_t ga = div255Lanes((((s >> 8) & 0xFFu) | 0x00FF0000u) * sa + ((dv >> 8) & lanes) * ia);
        store32(d, rb | (ga << 8));
    }
}

#if defined(__SSE2__)
/// blendPixel<false> for four pixels at once: `lo` and `hi` hold the source pixels 0-1 and 2-3 in
/// 16-bit lanes (alpha in lanes 3 and 7), `dst` the target's four. src·a + dst·(1−a) with a rounded
/// division, the alpha lane blending 255 over the target's alpha; an opaque source replaces, a clear
/// one keeps the target.
inline __m128i overFour(__m128i lo, __m128i hi, __m128i dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto over = [&](__m128i src, __m128i d) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
        src = _mm_or_si128(_mm_andnot_si128(alphaLanes, src), alphaLanes);
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
        v = _mm_add_epi16(v, half);
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    return _mm_packus_epi16(over(lo, _mm_unpacklo_epi8(dst, zero)), over(hi, _mm_unpackhi_epi8(dst, zero)));
}

inline bool fitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}
#endif

inline uint32_t clampChannel(int64_t fixed) {
    const int64_t v = fixed >> 16;
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

/// The pixels [x0, x1) of the row whose centre is at yc.
inline void spanOf(const Shape& tri, double yc, int clipX0, int clipX1, int& x0, int& x1) {
    const double xa = tri.left.at(yc);
    const double xb = tri.right.at(yc);
    x0 = firstCentreAtOrAfter(std::min(xa, xb), clipX0, clipX1);
    x1 = firstCentreAtOrAfter(std::max(xa, xb), clipX0, clipX1);
}

/// Tells `tracer` the shape and its rows with the values rasterize() starts each row from.
void traceShape(const Shape& tri, Tint mode, BlendMode blend, int clipX0, int clipX1, ShapeTracer& tracer,
                std::vector<TracedRow>& rows) {
    TracedShape out;
    out.texture = tri.texture;
    out.blend = blend;
    out.tint = mode == Tint::None ? TracedShape::Tint::None
               : mode == Tint::Uniform ? TracedShape::Tint::Uniform
                                       : TracedShape::Tint::Shaded;
    for (int k = 0; k < 4; ++k) {
        out.color[k] = static_cast<uint8_t>(tri.uniform[k]);
        out.dc[k] = mode == Tint::Shaded ? tri.color[k].step() : 0;
    }
    out.upright = tri.upright;
    const bool textured = tri.texture != nullptr;
    out.ds = textured ? tri.s.step() : 0;
    out.dt = textured ? tri.t.step() : 0;
    const int count = std::max(0, tri.yEnd - tri.yBegin);
    if (rows.size() < static_cast<std::size_t>(count)) {
        rows.resize(static_cast<std::size_t>(count)); // grown only: every row told is written below
    }
    TracedRow* row = rows.data();
    if (tri.upright) {
        // One span from one s for every row; only t moves. The same sums as rasterize()'s, with
        // what does not change from row to row worked out once.
        int x0 = 0, x1 = 0;
        spanOf(tri, tri.yBegin + 0.5, clipX0, clipX1, x0, x1);
        const double xc = x0 + 0.5;
        const int64_t s = textured ? tri.s.at(xc, tri.yBegin + 0.5) : 0;
        const double tAtXc = tri.t.atOrigin + tri.t.dx * xc;
        for (int i = 0; i < count; ++i, ++row) {
            const int y = tri.yBegin + i;
            row->y = y;
            row->x0 = x0;
            row->x1 = x1;
            row->s = s;
            row->t = textured ? Plane::toFixed(tAtXc + tri.t.dy * (y + 0.5)) : 0;
        }
    } else {
        // Each side's edge as Side::at picks it, the row centres only moving down.
        int left = 0, right = 0;
        for (int i = 0; i < count; ++i, ++row) {
            const int y = tri.yBegin + i;
            const double yc = y + 0.5;
            while (left < 2 && !(yc < tri.left.split[left])) {
                ++left;
            }
            while (right < 2 && !(yc < tri.right.split[right])) {
                ++right;
            }
            const double xa = tri.left.edge[left].at(yc);
            const double xb = tri.right.edge[right].at(yc);
            const int x0 = firstCentreAtOrAfter(std::min(xa, xb), clipX0, clipX1);
            const int x1 = firstCentreAtOrAfter(std::max(xa, xb), clipX0, clipX1);
            row->y = y;
            row->x0 = x0;
            row->x1 = x1;
            const double xc = x0 + 0.5;
            row->s = textured ? tri.s.at(xc, yc) : 0;
            row->t = textured ? tri.t.at(xc, yc) : 0;
            if (mode == Tint::Shaded) {
                for (int k = 0; k < 4; ++k) {
                    row->c[k] = tri.color[k].at(xc, yc);
                }
            }
        }
    }
    tracer.shape(out, rows.data(), count);
}

/// One row loop per combination, so the per-pixel work carries no branches on the triangle's kind.
/// `RowTexels`: the texture row does not change along a span (an upright quad's common case).
template <bool Textured, Tint Mode, bool Additive, bool RowTexels>
void rasterize(const Shape& tri, const PixelImage& target, int clipX0, int clipX1) {
    const int texW = Textured ? tri.texture->width : 0;
    const int texH = Textured ? tri.texture->height : 0;
    const int64_t ds = Textured ? tri.s.step() : 0;
    const int64_t dt = Textured ? tri.t.step() : 0;
    int64_t dc[4] = {0, 0, 0, 0};
    if constexpr (Mode == Tint::Shaded) {
        for (int k = 0; k < 4; ++k) {
            dc[k] = tri.color[k].step();
        }
    }
    const uint32_t ur = tri.uniform[0], ug = tri.uniform[1], ub = tri.uniform[2], ua = tri.uniform[3];
    const uint32_t solid = pack(ur, ug, ub, ua);
    // An upright rectangle's rows all span the same pixels from the same texel column, so its
    // span is worked out once; other shapes work out each row's own.
    int x0 = 0, x1 = 0;
    int64_t sStart = 0;
    bool sInside = false;
    bool spanKnown = false;
    for (int y = tri.yBegin; y < tri.yEnd; ++y) {
        const double yc = y + 0.5;
        if (!spanKnown) {
            spanOf(tri, yc, clipX0, clipX1, x0, x1);
            if constexpr (Textured) {
                sStart = tri.s.at(x0 + 0.5, yc);
                const int64_t sLast = sStart + ds * (x1 - x0 - 1);
                sInside = std::min(sStart, sLast) >= 0 && std::max(sStart, sLast) < (static_cast<int64_t>(texW) << 16);
            }
            spanKnown = tri.upright;
        }
        if (x0 >= x1) {
            continue;
        }
        uint8_t* d = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0 * 4;
        const double xc = x0 + 0.5;
        int64_t s = sStart, t = 0;
        const uint8_t* texRow = nullptr;
        if constexpr (Textured) {
            t = tri.t.at(xc, yc);
            if constexpr (RowTexels) {
                const int ty = static_cast<int>(std::clamp<int64_t>(t >> 16, 0, texH - 1));
                texRow = tri.texture->pixels + static_cast<std::ptrdiff_t>(ty) * tri.texture->pitch;
            }
        }
        int64_t c[4] = {0, 0, 0, 0};
        if constexpr (Mode == Tint::Shaded) {
            for (int k = 0; k < 4; ++k) {
                c[k] = tri.color[k].at(xc, yc);
            }
        }
        int x = x0;
#if defined(__SSE2__)
        if constexpr (Textured && Mode != Tint::Shaded) {
            // Sprites, labels, glows and particles four pixels at a time, with the same arithmetic
            // as one at a time. A span whose texel coordinates stay inside the texture from end to
            // end (the common case) skips the per-texel clamps; it also finishes its last one to
            // three pixels this way when the target row has room, the missing lanes reading a
            // clear texel, which leaves a pixel exactly as it was in both blend modes.
            bool inside = sInside;
            if constexpr (!RowTexels) {
                const int64_t tLast = t + dt * (x1 - x0 - 1);
                inside = inside && std::min(t, tLast) >= 0 && std::max(t, tLast) < (static_cast<int64_t>(texH) << 16);
            }
            const __m128i tint = _mm_set_epi16(static_cast<short>(ua), static_cast<short>(ub),
                                               static_cast<short>(ug), static_cast<short>(ur),
                                               static_cast<short>(ua), static_cast<short>(ub),
                                               static_cast<short>(ug), static_cast<short>(ur));
            const __m128i zero = _mm_setzero_si128();
            const __m128i one = _mm_set1_epi16(1);
            auto floor255x8 = [&](__m128i v) {
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
            };
            auto alphaOf = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); };
            auto blend4 = [&](__m128i texels, uint8_t* at) {
                __m128i* out = reinterpret_cast<__m128i*>(at);
                __m128i lo = _mm_unpacklo_epi8(texels, zero);
                __m128i hi = _mm_unpackhi_epi8(texels, zero);
                if constexpr (Mode == Tint::Uniform) {
                    lo = floor255x8(_mm_mullo_epi16(lo, tint));
                    hi = floor255x8(_mm_mullo_epi16(hi, tint));
                }
                if constexpr (Additive) {
                    // dst + src·a per channel, saturated; the alpha lane adds nothing.
                    const __m128i keepAlpha = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
                    lo = floor255x8(_mm_mullo_epi16(lo, _mm_and_si128(alphaOf(lo), keepAlpha)));
                    hi = floor255x8(_mm_mullo_epi16(hi, _mm_and_si128(alphaOf(hi), keepAlpha)));
                    _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), _mm_packus_epi16(lo, hi)));
                } else {
                    // src·a + dst·(1−a) with a rounded division; the alpha lane blends 255 over
                    // the target's alpha. An opaque texel replaces, a clear one keeps the target.
                    _mm_storeu_si128(out, overFour(lo, hi, _mm_loadu_si128(out)));
                }
            };
            const uint8_t* texBase = tri.texture->pixels;
            const std::ptrdiff_t texPitch = tri.texture->pitch;
            if (inside) {
                auto texel = [&]() {
                    const uint8_t* at = RowTexels ? texRow + (s >> 16) * 4
                                                  : texBase + (t >> 16) * texPitch + (s >> 16) * 4;
                    s += ds;
                    if constexpr (!RowTexels) {
                        t += dt;
                    }
                    return static_cast<int>(load32(at));
                };
                for (; x + 4 <= x1; x += 4, d += 16) {
                    const int t0 = texel(), t1 = texel(), t2 = texel(), t3 = texel();
                    blend4(_mm_set_epi32(t3, t2, t1, t0), d);
                }
                if (x < x1 && x + 4 <= target.width) {
                    const int left = x1 - x;
                    const int t0 = texel(), t1 = left > 1 ? texel() : 0, t2 = left > 2 ? texel() : 0;
                    blend4(_mm_set_epi32(0, t2, t1, t0), d);
                    continue;
                }
            } else {
                auto texel = [&]() {
                    const int tx = static_cast<int>(std::clamp<int64_t>(s >> 16, 0, texW - 1));
                    s += ds;
                    const uint8_t* at;
                    if constexpr (RowTexels) {
                        at = texRow + tx * 4;
                    } else {
                        const int ty = static_cast<int>(std::clamp<int64_t>(t >> 16, 0, texH - 1));
                        t += dt;
                        at = texBase + static_cast<std::ptrdiff_t>(ty) * texPitch + tx * 4;
                    }
                    return static_cast<int>(load32(at));
                };
                for (; x + 4 <= x1; x += 4, d += 16) {
                    const int t0 = texel(), t1 = texel(), t2 = texel(), t3 = texel();
                    blend4(_mm_set_epi32(t3, t2, t1, t0), d);
                }
            }
        }
        if constexpr (!Textured && Mode == Tint::Shaded && !Additive) {
            // Gradients four pixels at a time, with the same arithmetic as one at a time: each
            // channel's 16.16 value in four 32-bit lanes (while the span's values fit them),
            // clamped to 0-255 by the saturating packs.
            const int64_t n = x1 - x;
            bool fits = n >= 4;
            for (int k = 0; k < 4 && fits; ++k) {
                fits = fitsInt32(c[k]) && fitsInt32(c[k] + dc[k] * (n - 1)) && fitsInt32(dc[k] * 4);
            }
            if (fits) {
                __m128i channel[4], step4[4];
                for (int k = 0; k < 4; ++k) {
                    const auto v = static_cast<int32_t>(c[k]), dv = static_cast<int32_t>(dc[k]);
                    channel[k] = _mm_set_epi32(v + 3 * dv, v + 2 * dv, v + dv, v);
                    step4[k] = _mm_set1_epi32(4 * dv);
                }
                const __m128i zero = _mm_setzero_si128();
                const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
                int done = 0;
                for (; x + 4 <= x1; x += 4, d += 16, done += 4) {
                    const __m128i rg = _mm_packs_epi32(_mm_srai_epi32(channel[0], 16), _mm_srai_epi32(channel[1], 16));
                    const __m128i ba = _mm_packs_epi32(_mm_srai_epi32(channel[2], 16), _mm_srai_epi32(channel[3], 16));
                    // r0-r3 g0-g3 b0-b3 a0-a3, then interleaved into four RGBA pixels.
                    const __m128i planar = _mm_packus_epi16(rg, ba);
                    const __m128i rgPairs = _mm_unpacklo_epi8(planar, _mm_srli_si128(planar, 4));
                    const __m128i baPairs = _mm_unpacklo_epi8(_mm_srli_si128(planar, 8), _mm_srli_si128(planar, 12));
                    const __m128i src = _mm_unpacklo_epi16(rgPairs, baPairs);
                    __m128i* out = reinterpret_cast<__m128i*>(d);
                    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(planar, opaque)) & 0xF000) == 0xF000) {
                        _mm_storeu_si128(out, src);
                    } else {
                        _mm_storeu_si128(out, overFour(_mm_unpacklo_epi8(src, zero), _mm_unpackhi_epi8(src, zero),
                                                       _mm_loadu_si128(out)));
                    }
                    for (int k = 0; k < 4; ++k) {
                        channel[k] = _mm_add_epi32(channel[k], step4[k]);
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    c[k] += dc[k] * done;
                }
            }
        }
#endif
        for (; x < x1; ++x, d += 4) {
            uint32_t texel = 0xFFFFFFFFu;
            if constexpr (Textured) {
                const int tx = static_cast<int>(std::clamp<int64_t>(s >> 16, 0, texW - 1));
                const uint8_t* at;
                if constexpr (RowTexels) {
                    at = texRow + tx * 4;
                } else {
                    const int ty = static_cast<int>(std::clamp<int64_t>(t >> 16, 0, texH - 1));
                    at = tri.texture->pixels + static_cast<std::ptrdiff_t>(ty) * tri.texture->pitch + tx * 4;
                    t += dt;
                }
                s += ds;
                texel = load32(at);
            }
            uint32_t src = texel;
            if constexpr (Mode == Tint::Uniform) {
                if constexpr (Textured) {
                    if ((texel >> 24) == 0) {
                        continue;
                    }
                    src = pack(floor255((texel & 0xFFu) * ur), floor255(((texel >> 8) & 0xFFu) * ug),
                               floor255(((texel >> 16) & 0xFFu) * ub), floor255((texel >> 24) * ua));
                } else {
                    src = solid;
                }
            } else if constexpr (Mode == Tint::Shaded) {
                const uint32_t cr = clampChannel(c[0]), cg = clampChannel(c[1]), cb = clampChannel(c[2]),
                               ca = clampChannel(c[3]);
                for (int k = 0; k < 4; ++k) {
                    c[k] += dc[k];
                }
                if constexpr (Textured) {
                    src = pack(floor255((texel & 0xFFu) * cr), floor255(((texel >> 8) & 0xFFu) * cg),
                               floor255(((texel >> 16) & 0xFFu) * cb), floor255((texel >> 24) * ca));
                } else {
                    src = pack(cr, cg, cb, ca);
                }
            }
            blendPixel<Additive>(d, src);
        }
    }
}

template <bool Textured, Tint Mode, bool Additive>
void rasterizeRows(const Shape& tri, const PixelImage& target, int clipX0, int clipX1) {
    if (Textured && tri.t.dx == 0.0) {
        rasterize<Textured, Mode, Additive, Textured>(tri, target, clipX0, clipX1);
    } else {
        rasterize<Textured, Mode, Additive, false>(tri, target, clipX0, clipX1);
    }
}

template <bool Textured, Tint Mode>
void rasterizeBlend(const Shape& tri, BlendMode blend, const PixelImage& target, int clipX0, int clipX1) {
    if (blend == BlendMode::Additive) {
        rasterizeRows<Textured, Mode, true>(tri, target, clipX0, clipX1);
    } else {
        rasterizeRows<Textured, Mode, false>(tri, target, clipX0, clipX1);
    }
}

void rasterizeAny(const Shape& tri, Tint mode, BlendMode blend, const PixelImage& target, int clipX0,
                  int clipX1) {
    if (tri.texture) {
        switch (mode) {
        case Tint::None:
            rasterizeBlend<true, Tint::None>(tri, blend, target, clipX0, clipX1);
            break;
        case Tint::Uniform:
            rasterizeBlend<true, Tint::Uniform>(tri, blend, target, clipX0, clipX1);
            break;
        case Tint::Shaded:
            rasterizeBlend<true, Tint::Shaded>(tri, blend, target, clipX0, clipX1);
            break;
        }
    } else if (mode == Tint::Shaded) {
        rasterizeBlend<false, Tint::Shaded>(tri, blend, target, clipX0, clipX1);
    } else {
        rasterizeBlend<false, Tint::Uniform>(tri, blend, target, clipX0, clipX1);
    }
}

/// Fills (or traces) a shape: the target's pixels when `tracer` is null.
void fillAny(const Shape& shape, Tint mode, BlendMode blend, const PixelImage& target, int clipX0, int clipX1,
             ShapeTracer* tracer, std::vector<TracedRow>& rows) {
    if (tracer) {
        traceShape(shape, mode, blend, clipX0, clipX1, *tracer, rows);
    } else {
        rasterizeAny(shape, mode, blend, target, clipX0, clipX1);
    }
}

/// Fills a shape of one colour: untinted when the colour is opaque white on a texture.
void fillShape(Shape& shape, const DeviceVertex& color, BlendMode blend, const PixelImage& target, int clipX0,
               int clipX1, ShapeTracer* tracer, std::vector<TracedRow>& rows) {
    shape.uniform[0] = color.r;
    shape.uniform[1] = color.g;
    shape.uniform[2] = color.b;
    shape.uniform[3] = color.a;
    const bool white = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
    fillAny(shape, shape.texture && white ? Tint::None : Tint::Uniform, blend, target, clipX0, clipX1, tracer,
            rows);
}

/// The plane through three vertex values, over target coordinates.
Plane planeOf(const DeviceVertex& a, const DeviceVertex& b, const DeviceVertex& c, double va, double vb, double vc,
              double det) {
    const double e1x = static_cast<double>(b.x) - a.x, e1y = static_cast<double>(b.y) - a.y;
    const double e2x = static_cast<double>(c.x) - a.x, e2y = static_cast<double>(c.y) - a.y;
    const double d1 = vb - va, d2 = vc - va;
    Plane p;
    p.dx = (d1 * e2y - d2 * e1y) / det;
    p.dy = (d2 * e1x - d1 * e2x) / det;
    p.atOrigin = va - p.dx * a.x - p.dy * a.y;
    return p;
}

bool finite(const DeviceVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

} // namespace

void SoftwareRasterizer::setTarget(const PixelImage& target) {
    _target = target;
    resetClip();
}

void SoftwareRasterizer::setClip(int x0, int y0, int x1, int y1) {
    _clipX0 = std::clamp(x0, 0, _target.width);
    _clipY0 = std::clamp(y0, 0, _target.height);
    _clipX1 = std::clamp(x1, _clipX0, _target.width);
    _clipY1 = std::clamp(y1, _clipY0, _target.height);
}

void SoftwareRasterizer::resetClip() {
    setClip(0, 0, _target.width, _target.height);
}

void SoftwareRasterizer::fill(int x0, int y0, int x1, int y1, const Color4B& color) {
    if (!_target.pixels) {
        return;
    }
    x0 = std::clamp(x0, 0, _target.width);
    x1 = std::clamp(x1, x0, _target.width);
    y0 = std::clamp(y0, 0, _target.height);
    y1 = std::clamp(y1, y0, _target.height);
    if (x0 == x1 || y0 == y1) {
        return;
    }
    const uint8_t px[4] = {color.r, color.g, color.b, color.a};
    uint8_t* first = _target.pixels + static_cast<std::ptrdiff_t>(y0) * _target.pitch + x0 * 4;
    for (int x = x0; x < x1; ++x) {
        std::memcpy(first + (x - x0) * 4, px, 4);
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
    if (bytes == static_cast<std::size_t>(_target.pitch)) {
        // Whole rows with no gap between them are one run of bytes, filled by copying what is
        // done onto what follows, doubling each time: a few large copies instead of one a row
        // (in the browser each large copy is a call out of the module).
        const std::size_t total = bytes * static_cast<std::size_t>(y1 - y0);
        for (std::size_t done = bytes; done < total;) {
            const std::size_t n = std::min(done, total - done);
            std::memcpy(first + done, first, n);
            done += n;
        }
        return;
    }
    for (int y = y0 + 1; y < y1; ++y) {
        std::memcpy(_target.pixels + static_cast<std::ptrdiff_t>(y) * _target.pitch + x0 * 4, first, bytes);
    }
}

bool SoftwareRasterizer::drawTriangles(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices,
                                       int vertexCount, const uint32_t* indices, int indexCount) {
    if (vertexCount < 0 || indexCount < 0 || (indexCount > 0 && (!vertices || !indices))) {
        return false;
    }
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= static_cast<uint32_t>(vertexCount)) {
            return false;
        }
    }
    if (texture && (!texture->pixels || texture->width <= 0 || texture->height <= 0)) {
        return false;
    }
    if (!_target.pixels && !_tracer) {
        return true;
    }
    for (int i = 0; i + 2 < indexCount;) {
        if (i + 5 < indexCount && drawQuad(texture, blend, vertices, indices + i)) {
            i += 6;
            continue;
        }
        drawTriangle(texture, blend, vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
        i += 3;
    }
    return true;
}

bool SoftwareRasterizer::traceTriangles(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices,
                                        int vertexCount, const uint32_t* indices, int indexCount,
                                        ShapeTracer& tracer) {
    _tracer = &tracer;
    const bool ok = drawTriangles(texture, blend, vertices, vertexCount, indices, indexCount);
    _tracer = nullptr;
    return ok;
}

bool SoftwareRasterizer::drawQuad(const PixelImage* texture, BlendMode blend, const DeviceVertex* vertices,
                                  const uint32_t* six) {
    // Two triangles sharing an edge; corner[] goes round the quad: the first triangle's own
    // vertex, a shared one, the second triangle's own vertex, the other shared one.
    const uint32_t* first = six;
    const uint32_t* second = six + 3;
    if (first[0] == first[1] || first[1] == first[2] || first[0] == first[2] || second[0] == second[1] ||
        second[1] == second[2] || second[0] == second[2]) {
        return false;
    }
    int firstOwn = -1, secondOwn = -1, sharedCount = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t j = first[k];
        if (j == second[0] || j == second[1] || j == second[2]) {
            ++sharedCount;
        } else {
            firstOwn = k;
        }
        const uint32_t m = second[k];
        if (m != first[0] && m != first[1] && m != first[2]) {
            secondOwn = k;
        }
    }
    if (sharedCount != 2 || firstOwn < 0 || secondOwn < 0) {
        return false;
    }
    const DeviceVertex* corner[4] = {&vertices[first[firstOwn]], &vertices[first[(firstOwn + 1) % 3]],
                                     &vertices[second[secondOwn]], &vertices[first[(firstOwn + 2) % 3]]};
    const DeviceVertex& c0 = *corner[0];
    for (const DeviceVertex* v : corner) {
        if (!finite(*v) || v->r != c0.r || v->g != c0.g || v->b != c0.b || v->a != c0.a) {
            return false;
        }
    }
    if (drawUprightQuad(texture, blend, corner)) {
        return true;
    }
    return drawConvexQuad(texture, blend, corner);
}

bool SoftwareRasterizer::drawUprightQuad(const PixelImage* texture, BlendMode blend, const DeviceVertex* const corner[4]) {
    // An upright rectangle with u following x and v following y: every row is one span of the
    // rectangle, with one texture row.
    const float xmin = std::min({corner[0]->x, corner[1]->x, corner[2]->x, corner[3]->x});
    const float xmax = std::max({corner[0]->x, corner[1]->x, corner[2]->x, corner[3]->x});
    const float ymin = std::min({corner[0]->y, corner[1]->y, corner[2]->y, corner[3]->y});
    const float ymax = std::max({corner[0]->y, corner[1]->y, corner[2]->y, corner[3]->y});
    if (!(xmin < xmax) || !(ymin < ymax)) {
        return false;
    }
    // Each corner of the rectangle once; u the same along each side, v the same along each row.
    bool seen[2][2] = {};
    float u[2] = {}, v[2] = {};
    for (int k = 0; k < 4; ++k) {
        const DeviceVertex& p = *corner[k];
        if ((p.x != xmin && p.x != xmax) || (p.y != ymin && p.y != ymax)) {
            return false;
        }
        const int col = p.x == xmax, row = p.y == ymax;
        if (seen[col][row]) {
            return false;
        }
        seen[col][row] = true;
        if (seen[col][!row] ? u[col] != p.u : false) {
            return false;
        }
        if (seen[!col][row] ? v[row] != p.v : false) {
            return false;
        }
        u[col] = p.u;
        v[row] = p.v;
    }
    // The triangles' own vertices must face each other across the shared diagonal.
    if (corner[0]->x == corner[2]->x || corner[0]->y == corner[2]->y) {
        return false;
    }
    if (corner[0]->a == 0) {
        return true;
    }
    Shape shape;
    shape.texture = texture;
    shape.yBegin = firstCentreAtOrAfter(ymin, _clipY0, _clipY1);
    shape.yEnd = firstCentreAtOrAfter(ymax, _clipY0, _clipY1);
    if (shape.yBegin >= shape.yEnd) {
        return true;
    }
    shape.left.edge[0] = Edge{xmin, ymin, 0.0};
    shape.right.edge[0] = Edge{xmax, ymin, 0.0};
    shape.upright = true;
    if (texture) {
        const double w = texture->width, h = texture->height;
        shape.s.dx = (static_cast<double>(u[1]) - u[0]) * w / (static_cast<double>(xmax) - xmin);
        shape.s.atOrigin = u[0] * w - shape.s.dx * xmin;
        shape.t.dy = (static_cast<double>(v[1]) - v[0]) * h / (static_cast<double>(ymax) - ymin);
        shape.t.atOrigin = v[0] * h - shape.t.dy * ymin;
    }
    fillShape(shape, *corner[0], blend, _target, _clipX0, _clipX1, _tracer, _tracedRows);
    return true;
}

bool SoftwareRasterizer::drawConvexQuad(const PixelImage* texture, BlendMode blend,
                                        const DeviceVertex* const corner[4]) {
    // A turned sprite or particle: a convex quad whose texture runs evenly across both triangles
    // is one shape, its rows one span each, instead of two triangles of half-spans. Its outer
    // edges are the triangles' own, so it covers exactly the pixels the two would.
    double turn[4];
    for (int k = 0; k < 4; ++k) {
        const DeviceVertex& p = *corner[k];
        const DeviceVertex& q = *corner[(k + 1) % 4];
        const DeviceVertex& r = *corner[(k + 2) % 4];
        turn[k] = (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - q.y) -
                  (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - q.x);
    }
    const bool clockwise = turn[0] > 0.0;
    for (double z : turn) {
        if (!(clockwise ? z > 0.0 : z < 0.0)) {
            return false;
        }
    }
    const DeviceVertex& a = *corner[0];
    const DeviceVertex& b = *corner[1];
    const DeviceVertex& c = *corner[3];
    const DeviceVertex& d = *corner[2];
    Shape shape;
    shape.texture = texture;
    if (texture) {
        // One texture plane for both triangles: the second's own corner must lie on the first's
        // plane, to well within a texel, or the quad is drawn as its two triangles.
        const double det = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                           (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
        const double w = texture->width, h = texture->height;
        shape.s = planeOf(a, b, c, a.u * w, b.u * w, c.u * w, det);
        shape.t = planeOf(a, b, c, a.v * h, b.v * h, c.v * h, det);
        constexpr double tolerance = 1.0 / 256.0; // texels
        const double sAtD = shape.s.atOrigin + shape.s.dx * d.x + shape.s.dy * d.y;
        const double tAtD = shape.t.atOrigin + shape.t.dx * d.x + shape.t.dy * d.y;
        if (!(std::fabs(sAtD - d.u * w) <= tolerance && std::fabs(tAtD - d.v * h) <= tolerance)) {
            return false;
        }
    }
    if (a.a == 0) {
        return true;
    }
    auto above = [](const DeviceVertex* l, const DeviceVertex* r) {
        return l->y < r->y || (l->y == r->y && l->x < r->x);
    };
    int top = 0, bottom = 0;
    for (int k = 1; k < 4; ++k) {
        top = above(corner[k], corner[top]) ? k : top;
        bottom = above(corner[bottom], corner[k]) ? k : bottom;
    }
    shape.yBegin = firstCentreAtOrAfter(corner[top]->y, _clipY0, _clipY1);
    shape.yEnd = firstCentreAtOrAfter(corner[bottom]->y, _clipY0, _clipY1);
    if (shape.yBegin >= shape.yEnd) {
        return true;
    }
    // Each side walks round the quad from the top corner to the bottom one, one way or the other.
    auto walk = [&](Side& side, int step) {
        int n = 0;
        for (int k = top; k != bottom; k = (k + step) % 4) {
            const int next = (k + step) % 4;
            side.edge[n] = edgeOf(*corner[k], *corner[next]);
            if (next != bottom) {
                side.split[n] = corner[next]->y;
            }
            ++n;
        }
    };
    walk(shape.left, 1);
    walk(shape.right, 3);
    fillShape(shape, a, blend, _target, _clipX0, _clipX1, _tracer, _tracedRows);
    return true;
}

void SoftwareRasterizer::drawTriangle(const PixelImage* texture, BlendMode blend, const DeviceVertex& a,
                                      const DeviceVertex& b, const DeviceVertex& c) {
    if (!finite(a) || !finite(b) || !finite(c)) {
        return;
    }
    const double det = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                       (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
    if (det == 0.0) {
        return;
    }
    Shape tri;
    tri.texture = texture;
    const DeviceVertex* p[3] = {&a, &b, &c};
    auto above = [](const DeviceVertex* l, const DeviceVertex* r) {
        return l->y < r->y || (l->y == r->y && l->x < r->x);
    };
    std::sort(p, p + 3, above);
    tri.yBegin = firstCentreAtOrAfter(p[0]->y, _clipY0, _clipY1);
    tri.yEnd = firstCentreAtOrAfter(p[2]->y, _clipY0, _clipY1);
    const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    if (tri.yBegin >= tri.yEnd || firstCentreAtOrAfter(minX, _clipX0, _clipX1) >=
                                      firstCentreAtOrAfter(maxX, _clipX0, _clipX1)) {
        return;
    }
    tri.left.edge[0] = edgeOf(*p[0], *p[2]);
    tri.right.edge[0] = edgeOf(*p[0], *p[1]);
    tri.right.split[0] = p[1]->y;
    tri.right.edge[1] = edgeOf(*p[1], *p[2]);
    if (texture) {
        const double w = texture->width, h = texture->height;
        tri.s = planeOf(a, b, c, a.u * w, b.u * w, c.u * w, det);
        tri.t = planeOf(a, b, c, a.v * h, b.v * h, c.v * h, det);
    }
    const bool sameColor = a.r == b.r && a.r == c.r && a.g == b.g && a.g == c.g && a.b == b.b && a.b == c.b &&
                           a.a == b.a && a.a == c.a;
    Tint mode = Tint::Shaded;
    if (sameColor) {
        tri.uniform[0] = a.r;
        tri.uniform[1] = a.g;
        tri.uniform[2] = a.b;
        tri.uniform[3] = a.a;
        mode = texture && a.r == 255 && a.g == 255 && a.b == 255 && a.a == 255 ? Tint::None : Tint::Uniform;
        if (a.a == 0) {
            return;
        }
    } else {
        tri.color[0] = planeOf(a, b, c, a.r, b.r, c.r, det);
        tri.color[1] = planeOf(a, b, c, a.g, b.g, c.g, det);
        tri.color[2] = planeOf(a, b, c, a.b, b.b, c.b, det);
        tri.color[3] = planeOf(a, b, c, a.a, b.a, c.a, det);
    }
    fillAny(tri, mode, blend, _target, _clipX0, _clipX1, _tracer, _tracedRows);
}

} // namespace engine

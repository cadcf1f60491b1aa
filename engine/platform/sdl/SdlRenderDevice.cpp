#include "engine/platform/sdl/SdlRenderDevice.h"

#include "engine/base/ErrorLog.h"
#include "engine/render/PixelTexture.h"
#include "engine/render/PngFile.h"
#include "engine/render/TexturePixels.h"
#include "engine/scene/Texture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace engine {

// Batches are handed to SDL as they are, so the two vertex layouts must agree.
static_assert(sizeof(DeviceVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DeviceVertex, x) == offsetof(SDL_Vertex, position));
static_assert(offsetof(DeviceVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DeviceVertex, u) == offsetof(SDL_Vertex, tex_coord));

struct SdlRenderDevice::Handle {
    SdlRenderDevice* owner = nullptr;
    Chain* chain = nullptr;
    // The SDL texture, made on first use by SDL's own drawing.
    SDL_Texture* sdl = nullptr;
    uint32_t revision = 0;
    bool loaded = false;
    bool failed = false;
};

// What a texture keeps as its backend handle: one upload per device that drew it, so a window and
// an offscreen target can show the same texture without uploading it again on every switch.
struct SdlRenderDevice::Chain {
    std::vector<Handle*> handles;
};

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, bool present)
    : _renderer(renderer), _present(present) {
    SDL_RendererInfo info;
    _software =
        renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderDevice::~SdlRenderDevice() {
    dropOwnFramebuffer();
    // The textures outlive the device: only this device's uploads leave their chains.
    for (Handle* handle : _handles) {
        auto& list = handle->chain->handles;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        if (handle->sdl) {
            SDL_DestroyTexture(handle->sdl);
        }
        delete handle;
    }
    _handles.clear();
}

void SdlRenderDevice::releaseChain(void* opaque) {
    Chain* chain = static_cast<Chain*>(opaque);
    for (Handle* handle : chain->handles) {
        if (handle->sdl) {
            SDL_DestroyTexture(handle->sdl);
        }
        handle->owner->_handles.erase(handle);
        delete handle;
    }
    delete chain;
}

namespace {
/// A surface with the texture's pixels (borrowing a pixel texture's memory, else those of the image
/// file read into `pixels`), or nullptr, reported.
SDL_Surface* loadSurface(const Texture& texture, std::vector<uint8_t>& pixels) {
    if (const auto* own = dynamic_cast<const PixelTexture*>(&texture)) {
        return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(own->getPixels().data()),
                                                  own->getPixelsWide(), own->getPixelsHigh(), 32,
                                                  own->getPixelsWide() * 4, SDL_PIXELFORMAT_RGBA32);
    }
    int w = 0, h = 0;
    std::string error;
    if (!PngFile::read(texture.getPath(), w, h, pixels, &error)) {
        ErrorLog::reportOnce("image could not be loaded: " + texture.getPath() + " (" + error + ")");
        return nullptr;
    }
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
}

SDL_Texture* upload(SDL_Renderer* renderer, const Texture& texture) {
    std::vector<uint8_t> pixels;
    SDL_Surface* surface = loadSurface(texture, pixels);
    if (!surface) {
        return nullptr;
    }
    SDL_Texture* result = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (!result) {
        ErrorLog::reportOnce("texture could not be created for " + texture.getPath() + " (" + SDL_GetError() +
                             ")");
        return nullptr;
    }
    return result;
}
} // namespace

namespace {
/// True when u follows only the screen's y and v only its x: the texture is turned a quarter
/// (a rotated sheet frame drawn upright).
bool uvTransposed(const DeviceVertex& a, const DeviceVertex& b, const DeviceVertex& c) {
    const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    const float det = e1x * e2y - e1y * e2x;
    if (det == 0.0f) {
        return false;
    }
    const float du1 = b.u - a.u, du2 = c.u - a.u, dv1 = b.v - a.v, dv2 = c.v - a.v;
    const float dudx = (du1 * e2y - du2 * e1y) / det, dudy = (du2 * e1x - du1 * e2x) / det;
    const float dvdx = (dv1 * e2y - dv2 * e1y) / det, dvdy = (dv2 * e1x - dv1 * e2x) / det;
    return std::fabs(dudx) * 1000.0f < std::fabs(dudy) && std::fabs(dvdy) * 1000.0f < std::fabs(dvdx);
}
} // namespace

SdlRenderDevice::Handle* SdlRenderDevice::handleFor(const Texture& texture) {
    const void* kind = reinterpret_cast<const void*>(&SdlRenderDevice::releaseChain);
    auto* chain = static_cast<Chain*>(texture.getBackendHandle(kind));
    if (!chain) {
        chain = new Chain;
        const_cast<Texture&>(texture).setBackendHandle(kind, chain, &SdlRenderDevice::releaseChain);
    }
    for (Handle* h : chain->handles) {
        if (h->owner == this) {
            return h;
        }
    }
    auto* handle = new Handle;
    handle->owner = this;
    handle->chain = chain;
    chain->handles.push_back(handle);
    _handles.insert(handle);
    return handle;
}

namespace {
uint32_t revisionOf(const Texture& texture) {
    const auto* own = dynamic_cast<const PixelTexture*>(&texture);
    return own ? own->getRevision() : 0;
}
} // namespace

void* SdlRenderDevice::prepareTexture(const Texture& texture) {
    Handle* handle = handleFor(texture);
    const uint32_t revision = revisionOf(texture);
    if (handle->loaded && handle->revision == revision) {
        return handle->failed ? nullptr : handle->sdl;
    }
    if (handle->sdl) {
        // The pixels changed since the last upload.
        SDL_DestroyTexture(handle->sdl);
    }
    handle->revision = revision;
    handle->loaded = true;
    handle->sdl = upload(_renderer, texture);
    handle->failed = handle->sdl == nullptr;
    return handle->sdl;
}

bool SdlRenderDevice::setSoftwareTarget(SDL_Surface* surface) {
    if (surface && (!surface->format || surface->format->format != SDL_PIXELFORMAT_RGBA32 ||
                    SDL_MUSTLOCK(surface))) {
        _target = nullptr;
        return false;
    }
    _target = surface;
    if (surface) {
        _rasterizer.setTarget(
            PixelImage{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch});
    }
    return true;
}

void SdlRenderDevice::useOwnFramebuffer() {
    _ownFramebuffer = true;
}

void SdlRenderDevice::dropOwnFramebuffer() {
    if (_target == _frameSurface) {
        _target = nullptr;
    }
    unlockFrame();
    if (_frameTexture) {
        SDL_DestroyTexture(_frameTexture);
        _frameTexture = nullptr;
    }
    if (_frameSurface) {
        SDL_FreeSurface(_frameSurface);
        _frameSurface = nullptr;
    }
}

bool SdlRenderDevice::ownFramebufferFits(int width, int height) {
    if (!(_frameSurface && _frameSurface->w == width && _frameSurface->h == height)) {
        dropOwnFramebuffer();
        if (width <= 0 || height <= 0) {
            return false;
        }
        _frameTexture =
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        // A surface over the texture's own pixels, pointed at them each time the frame is locked:
        // the rasterizer draws straight into what is shown, with no frame-sized copy in between.
        if (_frameTexture) {
            _frameSurface = SDL_CreateRGBSurfaceWithFormatFrom(nullptr, width, height, 32, width * 4,
                                                               SDL_PIXELFORMAT_RGBA32);
        }
        if (!_frameSurface) {
            ErrorLog::reportOnce(std::string("the window's frame could not be made: ") + SDL_GetError());
            dropOwnFramebuffer();
            return false;
        }
        // The frame covers the window pixel for pixel; nothing is blended under it.
        SDL_SetTextureBlendMode(_frameTexture, SDL_BLENDMODE_NONE);
    }
    // Every drawn frame fills the whole frame before anything else, so what a lock hands over
    // need not hold the last frame.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(_frameTexture, nullptr, &pixels, &pitch) != 0) {
        ErrorLog::reportOnce(std::string("the window's frame could not be locked: ") + SDL_GetError());
        dropOwnFramebuffer();
        return false;
    }
    _frameSurface->pixels = pixels;
    _frameSurface->pitch = pitch;
    _frameLocked = true;
    setSoftwareTarget(_frameSurface);
    return true;
}

void SdlRenderDevice::setDesignSize(const Size& designSize) {
    _designSize = designSize;
}

namespace {
/// The design area's whole pixels, and the edge line around it: up to edgePixels wide, in the bars only.
struct Bars {
    SDL_Rect area;
    SDL_Rect edges[4];
};

Bars barsAround(int x0, int y0, int x1, int y1) {
    Bars bars{{x0, y0, x1 - x0, y1 - y0}, {}};
    const auto strips = Letterbox::edges(x0, y0, x1, y1);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        bars.edges[i] = SDL_Rect{strips[i].x, strips[i].y, strips[i].w, strips[i].h};
    }
    return bars;
}
} // namespace

void SdlRenderDevice::drawBarsWithSdl(bool letterboxed, const Color4B& clear) {
    const Bars bars = barsAround(_area.x, _area.y, _area.x + _area.w, _area.y + _area.h);
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    if (!letterboxed) {
        SDL_SetRenderDrawColor(_renderer, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(_renderer);
    } else {
        SDL_SetRenderDrawColor(_renderer, letterboxColor.r, letterboxColor.g, letterboxColor.b, 255);
        SDL_RenderClear(_renderer);
        SDL_SetRenderDrawColor(_renderer, letterboxEdgeColor.r, letterboxEdgeColor.g, letterboxEdgeColor.b,
                               255);
        SDL_RenderFillRects(_renderer, bars.edges, 4);
        SDL_SetRenderDrawColor(_renderer, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderFillRect(_renderer, &bars.area);
    }
}

void SdlRenderDevice::beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) {
    // Whole pixels covered by the design area. The bars around it are a slate that no dark scene
    // shares, edged next to the design area by a thin lighter line, so the play field's edge shows
    // in a window of any shape.
    const int x0 = static_cast<int>(std::lround(viewport.origin.x));
    const int y0 = static_cast<int>(std::lround(viewport.origin.y));
    const int x1 = static_cast<int>(std::lround(viewport.origin.x + viewport.size.width));
    const int y1 = static_cast<int>(std::lround(viewport.origin.y + viewport.size.height));
    _area = Area{x0, y0, x1 - x0, y1 - y0};
    _rasterScaled = false;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(_renderer, &outW, &outH);
    _letterboxed = !(x0 <= 0 && y0 <= 0 && x1 >= outW && y1 >= outH);
    if (_ownFramebuffer) {
        // A design area smaller than the design size is drawn at the design size and filtered
        // down as it is shown: sampled nearest at fewer pixels than texels, text would lose strokes.
        const double k =
            _area.w > 0 && _area.h > 0
                ? std::min(maxRasterScale, std::max({1.0, _designSize.width / static_cast<double>(_area.w),
                                                     _designSize.height / static_cast<double>(_area.h)}))
                : 1.0;
        const int rw = static_cast<int>(std::lround(_area.w * k)),
                  rh = static_cast<int>(std::lround(_area.h * k));
        if (k > 1.0 && (rw > _area.w || rh > _area.h) && ownFramebufferFits(rw, rh)) {
            _rasterScaled = true;
            _rasterScaleX = static_cast<float>(rw) / static_cast<float>(_area.w);
            _rasterScaleY = static_cast<float>(rh) / static_cast<float>(_area.h);
            _rasterClear = clear;
            SDL_SetTextureScaleMode(_frameTexture, SDL_ScaleModeLinear);
            _rasterizer.resetClip();
            _rasterizer.fill(0, 0, rw, rh, clear);
            return;
        }
        // Without a frame of its own (reported once) the device falls back to SDL's drawing.
        if (ownFramebufferFits(outW, outH)) {
            SDL_SetTextureScaleMode(_frameTexture, SDL_ScaleModeNearest);
        }
    }
    int w = 0, h = 0;
    if (_target) {
        w = _target->w;
        h = _target->h;
    } else {
        w = outW;
        h = outH;
    }
    const bool letterboxed = !(x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h);
    if (_target) {
        const Bars bars = barsAround(x0, y0, x1, y1);
        _rasterizer.resetClip();
        if (!letterboxed) {
            _rasterizer.fill(0, 0, w, h, clear);
        } else {
            _rasterizer.fill(0, 0, w, h, letterboxColor);
            for (const SDL_Rect& e : bars.edges) {
                _rasterizer.fill(std::max(0, e.x), std::max(0, e.y), std::min(w, e.x + e.w),
                                 std::min(h, e.y + e.h), letterboxEdgeColor);
            }
            _rasterizer.fill(x0, y0, x1, y1, clear);
        }
        _rasterizer.setClip(x0, y0, x1, y1);
        return;
    }
    drawBarsWithSdl(letterboxed, clear);
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(_renderer, &area);
}

namespace {
/// True when some triangle shows fewer pixels than texels along x or y.
bool anyTriangleSmaller(int texW, int texH, const DeviceVertex* vertices, int vertexCount,
                        const uint32_t* indices, int indexCount) {
    for (int i = 0; i + 2 < indexCount; i += 3) {
        const uint32_t t[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (t[0] >= static_cast<uint32_t>(vertexCount) || t[1] >= static_cast<uint32_t>(vertexCount) ||
            t[2] >= static_cast<uint32_t>(vertexCount)) {
            continue;
        }
        const DeviceVertex &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
        const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
        const double det = e1x * e2y - e1y * e2x;
        if (det == 0.0) {
            continue;
        }
        // Texels per pixel step along x and y: the lengths of the texel gradient's columns.
        const double du1 = (b.u - a.u) * texW, du2 = (c.u - a.u) * texW;
        const double dv1 = (b.v - a.v) * texH, dv2 = (c.v - a.v) * texH;
        const double dudx = (du1 * e2y - du2 * e1y) / det, dudy = (du2 * e1x - du1 * e2x) / det;
        const double dvdx = (dv1 * e2y - dv2 * e1y) / det, dvdy = (dv2 * e1x - dv1 * e2x) / det;
        constexpr double slack = 1.0 + 1.0 / 64.0;
        if (std::hypot(dudx, dvdx) > slack || std::hypot(dudy, dvdy) > slack) {
            return true;
        }
    }
    return false;
}
} // namespace

bool SdlRenderDevice::drawnSmaller(const Texture& texture, const DeviceVertex* vertices, int vertexCount,
                                   const uint32_t* indices, int indexCount) {
    return anyTriangleSmaller(std::max(1, texture.getPixelsWide()), std::max(1, texture.getPixelsHigh()),
                              vertices, vertexCount, indices, indexCount);
}

const DeviceVertex* SdlRenderDevice::insetCorners(const Texture& texture, float texels,
                                                  const DeviceVertex* vertices, int vertexCount,
                                                  const uint32_t* indices, int indexCount) {
    const float du = texels / static_cast<float>(std::max(1, texture.getPixelsWide()));
    const float dv = texels / static_cast<float>(std::max(1, texture.getPixelsHigh()));
    _insetVertices.assign(vertices, vertices + vertexCount);
    _insetDone.assign(static_cast<std::size_t>(vertexCount), 0);
    for (int i = 0; i + 2 < indexCount; i += 3) {
        const uint32_t t[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (t[0] >= static_cast<uint32_t>(vertexCount) || t[1] >= static_cast<uint32_t>(vertexCount) ||
            t[2] >= static_cast<uint32_t>(vertexCount)) {
            continue;
        }
        const float u0 = std::min({vertices[t[0]].u, vertices[t[1]].u, vertices[t[2]].u});
        const float u1 = std::max({vertices[t[0]].u, vertices[t[1]].u, vertices[t[2]].u});
        const float v0 = std::min({vertices[t[0]].v, vertices[t[1]].v, vertices[t[2]].v});
        const float v1 = std::max({vertices[t[0]].v, vertices[t[1]].v, vertices[t[2]].v});
        for (const uint32_t k : t) {
            if (_insetDone[k]) {
                continue;
            }
            _insetDone[k] = 1;
            DeviceVertex& out = _insetVertices[k];
            const DeviceVertex& in = vertices[k];
            if (u1 - u0 > 2.0f * du) {
                out.u = in.u == u0 ? in.u + du : in.u == u1 ? in.u - du : in.u;
            }
            if (v1 - v0 > 2.0f * dv) {
                out.v = in.v == v0 ? in.v + dv : in.v == v1 ? in.v - dv : in.v;
            }
        }
    }
    return _insetVertices.data();
}

bool SdlRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                   int vertexCount, const uint32_t* indices, int indexCount) {
    if (_target) {
        const PixelImage* image = nullptr;
        if (texture) {
            image = TexturePixels::prepare(*texture);
            if (!image) {
                return false;
            }
        }
        if (_rasterScaled) {
            // Window pixels to the larger frame's.
            _rasterVertices.assign(vertices, vertices + vertexCount);
            const float ox = static_cast<float>(_area.x), oy = static_cast<float>(_area.y);
            for (DeviceVertex& v : _rasterVertices) {
                v.x = (v.x - ox) * _rasterScaleX;
                v.y = (v.y - oy) * _rasterScaleY;
            }
            vertices = _rasterVertices.data();
        }
        return _rasterizer.drawTriangles(image, blend, vertices, vertexCount, indices, indexCount);
    }
    const SDL_BlendMode mode = blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    SDL_Texture* sdl = nullptr;
    if (texture) {
        sdl = static_cast<SDL_Texture*>(prepareTexture(*texture));
        if (!sdl) {
            return false;
        }
        SDL_SetTextureBlendMode(sdl, mode);
    } else {
        SDL_SetRenderDrawBlendMode(_renderer, mode);
    }
    if (sdl) {
        // A texture told to sample nearest (a character map, cells touching) keeps its texels
        // square where it is drawn at a texel or more per pixel. Drawn smaller, nearest sampling
        // would drop whole rows and columns of texels (a letter's crossbar), so it is sampled
        // linearly there. Set on every draw: a texture may be told to sample nearest after its upload.
        const bool nearest = texture->isNearestSampling();
        const bool smaller = nearest && drawnSmaller(*texture, vertices, vertexCount, indices, indexCount);
        SDL_SetTextureScaleMode(sdl, nearest && !smaller ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        if (nearest) {
            // Each triangle's samples are kept to its own cells. Nearest: a pixel centre on the
            // edge between two cells is as likely to be rounded to the neighbour's texel as to its
            // own, so every corner is pulled an eighth of a texel into its triangle. Linear: a
            // sample blends the texels within half a texel of it, so the corners are pulled in by
            // half a texel. No pixel moves further than that.
            const float inset = smaller ? 0.5f : 0.125f;
            vertices = insetCorners(*texture, inset, vertices, vertexCount, indices, indexCount);
        }
    }
    if (_software && sdl) {
        // SDL's software renderer redraws triangle pairs that form an upright rectangle as a plain
        // copy, which loses a quarter-turned texture mapping. Such triangles are split at their
        // centroid, which draws the same pixels but is no rectangle.
        bool split = false;
        for (int i = 0; i + 2 < indexCount && !split; i += 3) {
            split = uvTransposed(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
        }
        if (split) {
            _scratchVertices.assign(vertices, vertices + vertexCount);
            _scratchIndices.clear();
            for (int i = 0; i + 2 < indexCount; i += 3) {
                const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
                if (a >= static_cast<uint32_t>(vertexCount) || b >= static_cast<uint32_t>(vertexCount) ||
                    c >= static_cast<uint32_t>(vertexCount) ||
                    !uvTransposed(vertices[a], vertices[b], vertices[c])) {
                    _scratchIndices.insert(_scratchIndices.end(), {a, b, c});
                    continue;
                }
                const DeviceVertex &va = vertices[a], &vb = vertices[b], &vc = vertices[c];
                auto avg = [](float p, float q, float r) { return (p + q + r) / 3.0f; };
                auto avg8 = [](uint8_t p, uint8_t q, uint8_t r) {
                    return static_cast<uint8_t>((p + q + r + 1) / 3);
                };
                const DeviceVertex g{avg(va.x, vb.x, vc.x),  avg(va.y, vb.y, vc.y),  avg8(va.r, vb.r, vc.r),
                                     avg8(va.g, vb.g, vc.g), avg8(va.b, vb.b, vc.b), avg8(va.a, vb.a, vc.a),
                                     avg(va.u, vb.u, vc.u),  avg(va.v, vb.v, vc.v)};
                const auto m = static_cast<uint32_t>(_scratchVertices.size());
                _scratchVertices.push_back(g);
                _scratchIndices.insert(_scratchIndices.end(), {a, b, m, b, c, m, c, a, m});
            }
            vertices = _scratchVertices.data();
            vertexCount = static_cast<int>(_scratchVertices.size());
            indices = _scratchIndices.data();
            indexCount = static_cast<int>(_scratchIndices.size());
        }
    }
    const auto* v = reinterpret_cast<const SDL_Vertex*>(vertices);
    return SDL_RenderGeometryRaw(_renderer, sdl, &v->position.x, sizeof(SDL_Vertex), &v->color,
                                 sizeof(SDL_Vertex), &v->tex_coord.x, sizeof(SDL_Vertex), vertexCount,
                                 indices, indexCount, sizeof(uint32_t)) == 0;
}

void SdlRenderDevice::unlockFrame() {
    if (_frameLocked) {
        _frameLocked = false;
        SDL_UnlockTexture(_frameTexture);
    }
}

void SdlRenderDevice::endFrame() {
    if (_ownFramebuffer && _target == _frameSurface && _frameTexture) {
        unlockFrame();
        if (_rasterScaled) {
            // The bars at the window's own size, the design area filtered down into them.
            drawBarsWithSdl(_letterboxed, _rasterClear);
            const SDL_Rect area{_area.x, _area.y, _area.w, _area.h};
            SDL_RenderCopy(_renderer, _frameTexture, nullptr, &area);
        } else {
            SDL_RenderCopy(_renderer, _frameTexture, nullptr, nullptr);
        }
        if (_present) {
            SDL_RenderPresent(_renderer);
        } else {
            SDL_RenderFlush(_renderer);
        }
        return;
    }
    if (_target) {
        return;
    }
    if (_present) {
        SDL_RenderPresent(_renderer);
    } else {
        SDL_RenderFlush(_renderer);
    }
}

} // namespace engine

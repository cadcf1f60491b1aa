/*
 * Keeps a memory surface, an SDL software renderer on it and a render device, replaced together
 * whenever the frame size changes. The base class batches the drawing and reaches the surface
 * through the device it is given. Pixel reads and the PNG export go straight to the surface, and
 * report zero sizes or empty results while there is none.
 */
#include "engine/platform/sdl/OffscreenRenderer.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/sdl/PngFile.h"
#include "engine/platform/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace engine {

struct OffscreenRenderer::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlRenderDevice> device;

    // Tears down in reverse order of creation and clears each pointer, so it can run on a
    // half-built or already empty set.
    void destroy() {
        // The device drops its textures while their renderer still exists.
        device.reset();
        if (renderer) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        if (surface) {
            SDL_FreeSurface(surface);
            surface = nullptr;
        }
    }
};

OffscreenRenderer::OffscreenRenderer(const Size& pixels) : _impl(std::make_unique<Impl>()) {
    resize(static_cast<int>(std::lround(pixels.width)), static_cast<int>(std::lround(pixels.height)));
}

OffscreenRenderer::~OffscreenRenderer() {
    // The base class outlives _impl, so it lets go of the device before that is destroyed.
    setDevice(nullptr);
    _impl->destroy();
}

// Drops the old target before trying the new one, so on a bad size or an SDL failure the renderer
// is left without surface or device.
bool OffscreenRenderer::resize(int width, int height) {
    setDevice(nullptr);
    _impl->destroy();
    if (width <= 0 || height <= 0) {
        return false;
    }
    _impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (_impl->surface) {
        _impl->renderer = SDL_CreateSoftwareRenderer(_impl->surface);
    }
    if (!_impl->renderer) {
        ErrorLog::reportOnce(std::string("offscreen surface could not be made: ") + SDL_GetError());
        _impl->destroy();
        return false;
    }
    _impl->device = std::make_unique<SdlRenderDevice>(_impl->renderer, false);
    // The engine's rasterizer draws into the surface; SDL's software triangles are far slower.
    _impl->device->setSoftwareTarget(_impl->surface);
    setDevice(_impl->device.get());
    return true;
}

bool OffscreenRenderer::isValid() const {
    return _impl->renderer != nullptr;
}

int OffscreenRenderer::getWidth() const {
    return _impl->surface ? _impl->surface->w : 0;
}

int OffscreenRenderer::getHeight() const {
    return _impl->surface ? _impl->surface->h : 0;
}

void OffscreenRenderer::beginFrame(const RenderFrame& frame) {
    const int w = static_cast<int>(std::lround(frame.frameSize.width));
    const int h = static_cast<int>(std::lround(frame.frameSize.height));
    // Must come before the base call, so the batches go to a device of the right size. A frame
    // size that rounds to zero keeps the old surface.
    if (w > 0 && h > 0 && (w != getWidth() || h != getHeight())) {
        resize(w, h);
    }
    BatchRenderer::beginFrame(frame);
}

Color4B OffscreenRenderer::getPixel(int x, int y) const {
    const SDL_Surface* s = _impl->surface;
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) {
        return Color4B{0, 0, 0, 0};
    }
    // Rows are pitch bytes apart, which may be more than w * 4. RGBA32 names the byte order in
    // memory, so p[0] is red on any endianness.
    const uint8_t* p =
        static_cast<const uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch + x * 4;
    return Color4B{p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> OffscreenRenderer::getPixels() const {
    const SDL_Surface* s = _impl->surface;
    if (!s) {
        return {};
    }
    std::vector<uint8_t> out(static_cast<std::size_t>(s->w) * s->h * 4);
    // Copied row by row to drop any padding: a 3 x 2 surface gives 24 bytes, with row 1 at offset
    // 12.
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(y) * s->w * 4,
                    static_cast<const uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
    }
    return out;
}

bool OffscreenRenderer::savePng(const std::string& path) const {
    if (!_impl->surface) {
        return false;
    }
    return PngFile::write(path, getWidth(), getHeight(), getPixels());
}

} // namespace engine

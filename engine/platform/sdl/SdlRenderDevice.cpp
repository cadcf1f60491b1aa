#include "engine/platform/sdl/SdlRenderDevice.h"

#include "engine/base/ErrorLog.h"
#include "engine/render/PixelTexture.h"
#include "engine/scene/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {

// Batches are handed to SDL as they are, so the two vertex layouts must agree.
static_assert(sizeof(DeviceVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DeviceVertex, x) == offsetof(SDL_Vertex, position));
static_assert(offsetof(DeviceVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DeviceVertex, u) == offsetof(SDL_Vertex, tex_coord));

struct SdlRenderDevice::Handle {
    SdlRenderDevice* owner = nullptr;
    Texture* texture = nullptr;
    SDL_Texture* sdl = nullptr;
    uint32_t revision = 0;
    bool failed = false;
};

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, bool present) : _renderer(renderer), _present(present) {}

SdlRenderDevice::~SdlRenderDevice() {
    // Clearing a texture's handle runs releaseHandle, which erases it from the set.
    while (!_handles.empty()) {
        Handle* handle = *_handles.begin();
        handle->texture->setBackendHandle(nullptr, nullptr);
    }
}

void SdlRenderDevice::releaseHandle(void* opaque) {
    Handle* handle = static_cast<Handle*>(opaque);
    if (handle->sdl) {
        SDL_DestroyTexture(handle->sdl);
    }
    handle->owner->_handles.erase(handle);
    delete handle;
}

namespace {
SDL_Texture* upload(SDL_Renderer* renderer, const Texture& texture) {
    SDL_Surface* surface = nullptr;
    std::vector<uint8_t> pixels;
    if (const auto* own = dynamic_cast<const PixelTexture*>(&texture)) {
        surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(own->getPixels().data()),
                                                     own->getPixelsWide(), own->getPixelsHigh(), 32,
                                                     own->getPixelsWide() * 4, SDL_PIXELFORMAT_RGBA32);
    } else {
        surface = IMG_Load(texture.getPath().c_str());
        if (!surface) {
            ErrorLog::reportOnce("image could not be loaded: " + texture.getPath() + " (" + IMG_GetError() + ")");
            return nullptr;
        }
    }
    if (!surface) {
        return nullptr;
    }
    SDL_Texture* result = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (!result) {
        ErrorLog::reportOnce("texture could not be created for " + texture.getPath() + " (" + SDL_GetError() + ")");
        return nullptr;
    }
    SDL_SetTextureScaleMode(result, SDL_ScaleModeLinear);
    return result;
}
} // namespace

void* SdlRenderDevice::prepareTexture(const Texture& texture) {
    auto* handle = static_cast<Handle*>(texture.getBackendHandle());
    const auto* own = dynamic_cast<const PixelTexture*>(&texture);
    const uint32_t revision = own ? own->getRevision() : 0;
    if (handle && handle->owner == this && handle->revision == revision) {
        return handle->failed ? nullptr : handle->sdl;
    }
    // A texture drawn before by another device, or whose pixels changed: upload afresh.
    auto* fresh = new Handle;
    fresh->owner = this;
    fresh->texture = const_cast<Texture*>(&texture);
    fresh->revision = revision;
    fresh->sdl = upload(_renderer, texture);
    fresh->failed = fresh->sdl == nullptr;
    _handles.insert(fresh);
    fresh->texture->setBackendHandle(fresh, &SdlRenderDevice::releaseHandle);
    return fresh->sdl;
}

void SdlRenderDevice::beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    // Whole pixels covered by the design area; the borders around it stay black.
    const int x0 = static_cast<int>(std::lround(viewport.origin.x));
    const int y0 = static_cast<int>(std::lround(viewport.origin.y));
    const int x1 = static_cast<int>(std::lround(viewport.origin.x + viewport.size.width));
    const int y1 = static_cast<int>(std::lround(viewport.origin.y + viewport.size.height));
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    SDL_SetRenderDrawColor(_renderer, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderFillRect(_renderer, &area);
    SDL_RenderSetClipRect(_renderer, &area);
}

bool SdlRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                   int vertexCount, const uint32_t* indices, int indexCount) {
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
    const auto* v = reinterpret_cast<const SDL_Vertex*>(vertices);
    return SDL_RenderGeometryRaw(_renderer, sdl, &v->position.x, sizeof(SDL_Vertex), &v->color, sizeof(SDL_Vertex),
                                 &v->tex_coord.x, sizeof(SDL_Vertex), vertexCount, indices, indexCount,
                                 sizeof(uint32_t)) == 0;
}

void SdlRenderDevice::endFrame() {
    if (_present) {
        SDL_RenderPresent(_renderer);
    } else {
        SDL_RenderFlush(_renderer);
    }
}

} // namespace engine

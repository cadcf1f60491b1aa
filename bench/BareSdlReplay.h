// The frame a BatchRenderer has just drawn through an SdlRenderDevice, drawn once more straight
// through SDL on the same renderer (clear, one SDL_RenderGeometryRaw per batch, present or flush):
// what the same triangles cost with SDL alone. Used by the render and game-frame benchmarks.
#pragma once

#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/BatchRenderer.h"

#include <SDL.h>

#include <chrono>
#include <vector>

namespace benchbare {

/// Seconds the bare replay of `renderer`'s last frame took (textures already uploaded by it).
inline double replayThroughSdl(const engine::BatchRenderer& renderer, engine::SdlRenderDevice& device,
                               bool present) {
    using engine::DeviceVertex;
    SDL_Renderer* sdl = device.getSdlRenderer();
    const auto& batches = renderer.getBatches();
    std::vector<SDL_Texture*> textures;
    textures.reserve(batches.size());
    for (const auto& b : batches) {
        textures.push_back(b.texture ? static_cast<SDL_Texture*>(device.prepareTexture(*b.texture)) : nullptr);
    }
    const DeviceVertex* v = renderer.getVertices().data();
    const uint32_t* idx = renderer.getIndices().data();
    const auto t0 = std::chrono::steady_clock::now();
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const auto& b = batches[i];
        const DeviceVertex* bv = v + b.firstVertex;
        const SDL_BlendMode mode = b.blend == engine::BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        if (textures[i]) {
            SDL_SetTextureBlendMode(textures[i], mode);
        } else {
            SDL_SetRenderDrawBlendMode(sdl, mode);
        }
        SDL_RenderGeometryRaw(sdl, textures[i], &bv->x, sizeof(DeviceVertex),
                              reinterpret_cast<const SDL_Color*>(&bv->r), sizeof(DeviceVertex), &bv->u,
                              sizeof(DeviceVertex), static_cast<int>(b.vertexCount), idx + b.firstIndex,
                              static_cast<int>(b.indexCount), sizeof(uint32_t));
    }
    if (present) {
        SDL_RenderPresent(sdl);
    } else {
        SDL_RenderFlush(sdl);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace benchbare

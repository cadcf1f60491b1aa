#pragma once

#include "engine/render/RenderDevice.h"
#include "engine/render/SoftwareRasterizer.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

/// Draws batches through an SDL renderer (a window's or a software one on a surface) with its
/// geometry call. Textures are uploaded on first use: PNG files through PngFile (libpng), pixel
/// textures from memory (again whenever their pixels change). A texture keeps one upload per device
/// that drew it; the device owns its uploads and drops them when it is destroyed.
class SdlRenderDevice : public RenderDevice {
public:
    /// The bars beside a letterboxed design area, and the line that edges it inside them.
    static constexpr Color4B letterboxColor = Letterbox::barColor;
    static constexpr Color4B letterboxEdgeColor = Letterbox::edgeColor;
    static constexpr int edgePixels = Letterbox::edgePixels;
    /// `renderer` is not owned and must outlive the device. `present`: call SDL_RenderPresent at
    /// the end of a frame (a window) rather than only flushing (an offscreen surface).
    SdlRenderDevice(SDL_Renderer* renderer, bool present);
    ~SdlRenderDevice() override;
    SdlRenderDevice(const SdlRenderDevice&) = delete;
    SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

    void beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) override;
    bool drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices, int vertexCount,
                      const uint32_t* indices, int indexCount) override;
    void endFrame() override;
    void setDesignSize(const Size& designSize) override;
    /// The most a small window's frame is enlarged by to be drawn at the design size.
    static constexpr double maxRasterScale = 4.0;

    /// Draws straight into `surface` (RGBA32, the software renderer's own target) with the
    /// engine's rasterizer instead of SDL's geometry call; nullptr goes back to SDL. False, and
    /// SDL keeps drawing, when the surface has another pixel format.
    bool setSoftwareTarget(SDL_Surface* surface);
    bool drawsOwnPixels() const { return _target != nullptr; }

    /// A window's software path: every frame is drawn by the engine's rasterizer into a surface the
    /// device owns (it follows the frame size), then shown with one streaming-texture upload and a
    /// present on the device's SDL renderer, which should be a non-GL one. A design area smaller
    /// than the design size is drawn at the design size instead (its aspect kept, at most
    /// maxRasterScale times larger) and shown filtered down linearly into the design area, the
    /// bars drawn around it by SDL: thin strokes of text keep their ink.
    void useOwnFramebuffer();
    bool hasOwnFramebuffer() const { return _ownFramebuffer; }

    SDL_Renderer* getSdlRenderer() const { return _renderer; }
    /// The device's texture for `texture`, uploading it when needed; nullptr when it cannot be loaded.
    void* prepareTexture(const Texture& texture);
    std::size_t getUploadedTextureCount() const { return _handles.size(); }

private:
    struct Handle;
    struct Chain;
    static void releaseChain(void* chain);
    Handle* handleFor(const Texture& texture);
    /// True when some triangle of the batch is drawn with fewer pixels than texels along x or y.
    static bool drawnSmaller(const Texture& texture, const DeviceVertex* vertices, int vertexCount,
                             const uint32_t* indices, int indexCount);
    /// The vertices with every triangle's corners pulled `texels` into it (kept in _insetVertices).
    const DeviceVertex* insetCorners(const Texture& texture, float texels, const DeviceVertex* vertices,
                                     int vertexCount, const uint32_t* indices, int indexCount);

    SDL_Renderer* _renderer;
    bool _present;
    bool _software = false;
    std::vector<DeviceVertex> _scratchVertices;
    std::vector<DeviceVertex> _insetVertices;
    std::vector<uint8_t> _insetDone;
    std::vector<uint32_t> _scratchIndices;
    std::unordered_set<Handle*> _handles;
    SDL_Surface* _target = nullptr;
    SoftwareRasterizer _rasterizer;
    /// Makes (or keeps) the frame texture of that size and locks it as the rasterizer's target.
    bool ownFramebufferFits(int width, int height);
    void dropOwnFramebuffer();
    void unlockFrame();
    bool _ownFramebuffer = false;
    /// A surface header over the locked pixels of _frameTexture.
    SDL_Surface* _frameSurface = nullptr;
    SDL_Texture* _frameTexture = nullptr;
    bool _frameLocked = false;
    void drawBarsWithSdl(bool letterboxed, const Color4B& clear);
    Size _designSize;
    /// The design area's whole pixels in the window.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Area _area;
    bool _letterboxed = false;
    bool _rasterScaled = false;
    float _rasterScaleX = 1.0f, _rasterScaleY = 1.0f;
    Color4B _rasterClear{0, 0, 0, 255};
    std::vector<DeviceVertex> _rasterVertices;
};

} // namespace engine

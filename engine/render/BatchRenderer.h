#pragma once

#include "engine/render/RenderDevice.h"
#include "engine/scene/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// The renderer every backend uses: the scene graph's visit submits triangles in draw order, each
/// run of consecutive triangles with the same texture and blend mode becomes one batch, and the
/// frame's batches go to the device at endFrame, one draw call each. Vertices are mapped from
/// design points (y up) into the frame's viewport in pixels (y down) as they arrive.
class BatchRenderer : public Renderer {
public:
    struct Batch {
        const Texture* texture = nullptr;
        BlendMode blend = BlendMode::Alpha;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0;
        /// Indices of a batch count from its first vertex.
        uint32_t indexCount = 0;
    };

    struct FrameStats {
        std::size_t drawCalls = 0;
        std::size_t triangles = 0;
        std::size_t vertices = 0;
        /// Batches the device refused (an image that could not be loaded).
        std::size_t failedCalls = 0;
    };

    /// `device` may be nullptr (batches are built and counted, nothing is drawn) and is not owned.
    explicit BatchRenderer(RenderDevice* device = nullptr);

    void beginFrame(const RenderFrame& frame) override;
    void drawTriangles(const Texture* texture, BlendMode blend, const Vertex* vertices,
                       std::size_t vertexCount, const uint16_t* indices, std::size_t indexCount) override;
    /// Submits the frame's batches and presents, unless the frame is the one presented last
    /// (see setSkipUnchangedFrames).
    void endFrame() override;

    /// A new device starts with nothing shown: its first frame is presented whatever it holds.
    void setDevice(RenderDevice* device);
    RenderDevice* getDevice() const { return _device; }

    /// Geometry of the frame being built, or of the last one after endFrame (kept until the next
    /// beginFrame): benchmarks replay it, tests inspect it.
    const std::vector<Batch>& getBatches() const { return _batches; }
    std::span<const DeviceVertex> getVertices() const { return {_vertices.data(), _vertexCount}; }
    std::span<const uint32_t> getIndices() const { return {_indices.data(), _indexCount}; }
    const FrameStats& getLastFrameStats() const { return _lastStats; }
    /// Frames built (beginFrame to endFrame), whether presented or skipped.
    uint64_t getFramesDrawn() const { return _framesDrawn; }

    /// On (the default): a frame whose batches, vertices, textures (each one's identity and pixel
    /// revision), frame size, viewport and clear colour are exactly those of the last frame the
    /// device presented is not sent to it, so the device keeps showing what it shows, at no cost.
    /// The check compares what would reach the device, so nothing visible can be skipped.
    void setSkipUnchangedFrames(bool skip);
    bool isSkippingUnchangedFrames() const { return _skipUnchanged; }
    /// The next frame goes to the device whatever it holds (the window was uncovered or resized
    /// and lost its pixels).
    void invalidate() { _lastValid = false; }
    /// Frames sent to the device, and frames left out as repeats of the last one.
    uint64_t getFramesPresented() const { return _framesPresented; }
    uint64_t getFramesSkipped() const { return _framesSkipped; }
    /// True when the last endFrame left the frame out.
    bool wasLastFrameSkipped() const { return _lastSkipped; }
    const RenderFrame& getFrame() const { return _frame; }

    /// Design point → target pixel under the current frame's mapping.
    DeviceVertex toDevice(const Vertex& v) const;

protected:
    /// Sends every batch to the device and returns the statistics of the frame.
    FrameStats submit();

private:
    /// A texture as the device sees it: which one, and which version of its pixels.
    struct TextureStamp {
        uint64_t serial = 0;
        uint32_t revision = 0;
        bool operator==(const TextureStamp&) const = default;
    };
    bool repeatsLastFrame() const;
    void rememberFrame();

    RenderDevice* _device = nullptr;
    RenderFrame _frame;
    float _scaleX = 1.0f, _scaleY = 1.0f;
    float _offsetX = 0.0f, _offsetY = 0.0f;
    std::vector<Batch> _batches;
    // Grown, never shrunk, and written in place: the used parts are the counts.
    std::vector<DeviceVertex> _vertices;
    std::vector<uint32_t> _indices;
    std::size_t _vertexCount = 0;
    std::size_t _indexCount = 0;
    FrameStats _lastStats;
    uint64_t _framesDrawn = 0;
    bool _inFrame = false;

    bool _skipUnchanged = true;
    bool _lastValid = false;
    bool _lastSkipped = false;
    uint64_t _framesPresented = 0;
    uint64_t _framesSkipped = 0;
    // The last frame presented: its mapping, batches, texture stamps and geometry.
    RenderFrame _lastFrame;
    std::vector<Batch> _lastBatches;
    std::vector<TextureStamp> _lastStamps;
    std::vector<DeviceVertex> _lastVertices;
    std::vector<uint32_t> _lastIndices;
};

} // namespace engine

#pragma once

#include "engine/scene/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// Draws nothing but keeps what the last frame submitted, so tests can check draw order and
/// colours without a window.
class HeadlessRenderer : public Renderer {
public:
    struct Batch {
        const Texture* texture = nullptr;
        BlendMode blend = BlendMode::Alpha;
        std::vector<Vertex> vertices;
        std::size_t triangleCount = 0;
    };

    void beginFrame(const RenderFrame& frame) override;
    void drawTriangles(const Texture* texture, BlendMode blend, const Vertex* vertices,
                       std::size_t vertexCount, const uint16_t* indices, std::size_t indexCount) override;
    void endFrame() override;

    /// Keep the submitted vertices (off by default: counting is enough for most runs).
    void setRecording(bool record) { _recording = record; }
    const std::vector<Batch>& getLastFrame() const { return _lastFrame; }
    std::size_t getLastFrameTriangles() const { return _lastTriangles; }
    uint64_t getFramesDrawn() const { return _framesDrawn; }
    const RenderFrame& getLastRenderFrame() const { return _frame; }

private:
    bool _recording = false;
    RenderFrame _frame;
    std::vector<Batch> _current;
    std::vector<Batch> _lastFrame;
    std::size_t _triangles = 0;
    std::size_t _lastTriangles = 0;
    uint64_t _framesDrawn = 0;
};

} // namespace engine

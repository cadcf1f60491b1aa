/*
 * Counts the triangles of each frame and, when recording, copies their vertices; endFrame()
 * publishes the finished frame, so readers never see a half-submitted one.
 */
#include "engine/platform/headless/HeadlessRenderer.h"

namespace engine {

void HeadlessRenderer::beginFrame(const RenderFrame& frame) {
    _frame = frame;
    _current.clear();
    _triangles = 0;
}

void HeadlessRenderer::drawTriangles(const Texture* texture, BlendMode blend, const Vertex* vertices,
                                     std::size_t vertexCount, const uint16_t* indices,
                                     std::size_t indexCount) {
    _triangles += indexCount / 3;
    if (!_recording) {
        return;
    }
    Batch batch;
    batch.texture = texture;
    batch.blend = blend;
    batch.triangleCount = indexCount / 3;
    for (std::size_t i = 0; i < indexCount; ++i) {
        // Indices are expanded, so 0, 1, 2, 2, 3, 0 stores six vertices. One outside the vertex
        // array is skipped, which leaves fewer than three vertices per counted triangle.
        if (indices[i] < vertexCount) {
            batch.vertices.push_back(vertices[indices[i]]);
        }
    }
    _current.push_back(std::move(batch));
}

void HeadlessRenderer::endFrame() {
    // Swapping reuses the buffers. With recording off _current is empty, so the last frame becomes
    // empty too.
    _lastFrame.swap(_current);
    _current.clear();
    _lastTriangles = _triangles;
    ++_framesDrawn;
}

} // namespace engine

#include "engine/render/BatchRenderer.h"

namespace engine {

BatchRenderer::BatchRenderer(RenderDevice* device) : _device(device) {}

void BatchRenderer::beginFrame(const RenderFrame& frame) {
    _frame = frame;
    const float dw = frame.designSize.width > 0.0f ? frame.designSize.width : 1.0f;
    const float dh = frame.designSize.height > 0.0f ? frame.designSize.height : 1.0f;
    _scaleX = frame.viewport.size.width / dw;
    _scaleY = frame.viewport.size.height / dh;
    // y flips: design y = height lands on the viewport's top row.
    _offsetX = frame.viewport.origin.x;
    _offsetY = frame.viewport.origin.y + frame.viewport.size.height;
    _batches.clear();
    _vertices.clear();
    _indices.clear();
    _inFrame = true;
}

DeviceVertex BatchRenderer::toDevice(const Vertex& v) const {
    return DeviceVertex{_offsetX + v.x * _scaleX, _offsetY - v.y * _scaleY, v.color.r, v.color.g, v.color.b,
                        v.color.a, v.u, v.v};
}

void BatchRenderer::drawTriangles(const Texture* texture, BlendMode blend, const Vertex* vertices,
                                  std::size_t vertexCount, const uint16_t* indices, std::size_t indexCount) {
    if (!_inFrame || !vertices || !indices || vertexCount == 0 || indexCount < 3) {
        return;
    }
    indexCount -= indexCount % 3;
    if (_batches.empty() || _batches.back().texture != texture || _batches.back().blend != blend) {
        Batch batch;
        batch.texture = texture;
        batch.blend = blend;
        batch.firstVertex = static_cast<uint32_t>(_vertices.size());
        batch.firstIndex = static_cast<uint32_t>(_indices.size());
        _batches.push_back(batch);
    }
    Batch& batch = _batches.back();
    const uint32_t base = batch.vertexCount;

    const std::size_t oldVertices = _vertices.size();
    _vertices.resize(oldVertices + vertexCount);
    DeviceVertex* out = _vertices.data() + oldVertices;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        out[i] = toDevice(vertices[i]);
    }
    const std::size_t oldIndices = _indices.size();
    _indices.resize(oldIndices + indexCount);
    uint32_t* idx = _indices.data() + oldIndices;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < indexCount; i += 3) {
        // A triangle naming a vertex the caller did not pass is dropped rather than read out of bounds.
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) {
            continue;
        }
        idx[kept++] = base + indices[i];
        idx[kept++] = base + indices[i + 1];
        idx[kept++] = base + indices[i + 2];
    }
    _indices.resize(oldIndices + kept);
    batch.vertexCount += static_cast<uint32_t>(vertexCount);
    batch.indexCount += static_cast<uint32_t>(kept);
}

BatchRenderer::FrameStats BatchRenderer::submit() {
    FrameStats stats;
    for (const Batch& batch : _batches) {
        if (batch.indexCount == 0) {
            continue;
        }
        stats.triangles += batch.indexCount / 3;
        stats.vertices += batch.vertexCount;
        if (!_device) {
            ++stats.drawCalls;
            continue;
        }
        if (_device->drawGeometry(batch.texture, batch.blend, _vertices.data() + batch.firstVertex,
                                  static_cast<int>(batch.vertexCount), _indices.data() + batch.firstIndex,
                                  static_cast<int>(batch.indexCount))) {
            ++stats.drawCalls;
        } else {
            ++stats.failedCalls;
        }
    }
    return stats;
}

void BatchRenderer::endFrame() {
    if (!_inFrame) {
        return;
    }
    if (_device) {
        _device->beginFrame(_frame.frameSize, _frame.viewport, _frame.clearColor);
    }
    _lastStats = submit();
    if (_device) {
        _device->endFrame();
    }
    _inFrame = false;
    ++_framesDrawn;
}

} // namespace engine

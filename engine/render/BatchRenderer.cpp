#include "engine/render/BatchRenderer.h"

#include <algorithm>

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
    _vertexCount = 0;
    _indexCount = 0;
    _inFrame = true;
}

DeviceVertex BatchRenderer::toDevice(const Vertex& v) const {
    return DeviceVertex{_offsetX + v.x * _scaleX,
                        _offsetY - v.y * _scaleY,
                        v.color.r,
                        v.color.g,
                        v.color.b,
                        v.color.a,
                        v.u,
                        v.v};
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
        batch.firstVertex = static_cast<uint32_t>(_vertexCount);
        batch.firstIndex = static_cast<uint32_t>(_indexCount);
        _batches.push_back(batch);
    }
    Batch& batch = _batches.back();
    const uint32_t base = batch.vertexCount;

    if (_vertices.size() < _vertexCount + vertexCount) {
        _vertices.resize(std::max(_vertices.size() * 2, _vertexCount + vertexCount + 1024));
    }
    if (_indices.size() < _indexCount + indexCount) {
        _indices.resize(std::max(_indices.size() * 2, _indexCount + indexCount + 1536));
    }
    DeviceVertex* out = _vertices.data() + _vertexCount;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = vertices[i];
        out[i] = DeviceVertex{_offsetX + v.x * _scaleX,
                              _offsetY - v.y * _scaleY,
                              v.color.r,
                              v.color.g,
                              v.color.b,
                              v.color.a,
                              v.u,
                              v.v};
    }
    uint32_t* idx = _indices.data() + _indexCount;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < indexCount; i += 3) {
        const uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle naming a vertex the caller did not pass is dropped rather than read out of bounds.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            continue;
        }
        idx[kept] = base + a;
        idx[kept + 1] = base + b;
        idx[kept + 2] = base + c;
        kept += 3;
    }
    _vertexCount += vertexCount;
    _indexCount += kept;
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

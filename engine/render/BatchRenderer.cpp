/*
 * Collects a frame's triangles into batches and hands them to the device at the end, or leaves the
 * frame out when it repeats the last one presented. beginFrame sets the mapping and resets the
 * counts, drawTriangles appends transformed vertices and rebased indices, and endFrame compares,
 * submits and remembers. Calls to drawTriangles outside beginFrame and endFrame are ignored.
 * Texture pointers are stored unowned and read again in endFrame, so the textures must live until
 * then.
 */
#include "engine/render/BatchRenderer.h"

#include "engine/render/PixelTexture.h"
#include "engine/scene/Texture.h"

#include <algorithm>
#include <cstring>

namespace engine {

BatchRenderer::BatchRenderer(RenderDevice* device) : _device(device) {}

void BatchRenderer::setDevice(RenderDevice* device) {
    _device = device;
    _lastValid = false;
}

void BatchRenderer::setSkipUnchangedFrames(bool skip) {
    _skipUnchanged = skip;
    // Frames presented while skipping is off are not remembered, so an older snapshot must not be
    // compared once it is on again.
    _lastValid = false;
}

namespace {
bool sameFrame(const RenderFrame& a, const RenderFrame& b) {
    return a.designSize.width == b.designSize.width && a.designSize.height == b.designSize.height &&
           a.frameSize.width == b.frameSize.width && a.frameSize.height == b.frameSize.height &&
           a.viewport.origin.x == b.viewport.origin.x && a.viewport.origin.y == b.viewport.origin.y &&
           a.viewport.size.width == b.viewport.size.width && a.viewport.size.height == b.viewport.size.height &&
           a.clearColor.r == b.clearColor.r && a.clearColor.g == b.clearColor.g &&
           a.clearColor.b == b.clearColor.b && a.clearColor.a == b.clearColor.a;
}

bool sameBatch(const BatchRenderer::Batch& a, const BatchRenderer::Batch& b) {
    return a.texture == b.texture && a.blend == b.blend && a.firstVertex == b.firstVertex &&
           a.vertexCount == b.vertexCount && a.firstIndex == b.firstIndex && a.indexCount == b.indexCount;
}
} // namespace

// Compares cheap values first and the geometry bytes last. The equal counts checked up front also
// keep the stamp lookups and both memcmp calls within the remembered arrays.
bool BatchRenderer::repeatsLastFrame() const {
    if (!_lastValid || !sameFrame(_frame, _lastFrame) || _batches.size() != _lastBatches.size() ||
        _vertexCount != _lastVertices.size() || _indexCount != _lastIndices.size()) {
        return false;
    }
    for (std::size_t i = 0; i < _batches.size(); ++i) {
        const Texture* texture = _batches[i].texture;
        if (!sameBatch(_batches[i], _lastBatches[i])) {
            return false;
        }
        // The pointer alone is not enough: a new texture may sit at a freed one's address, and a
        // pixel texture may change its pixels in place. The remembered pointers are compared but
        // never dereferenced, as their textures may be gone.
        if (texture) {
            const auto* own = dynamic_cast<const PixelTexture*>(texture);
            if (!(TextureStamp{texture->getSerial(), own ? own->getRevision() : 0u} == _lastStamps[i])) {
                return false;
            }
        }
    }
    // DeviceVertex has no padding, so equal bytes are equal vertices (a -0 against a 0 merely draws).
    return std::memcmp(_vertices.data(), _lastVertices.data(), _vertexCount * sizeof(DeviceVertex)) == 0 &&
           std::memcmp(_indices.data(), _lastIndices.data(), _indexCount * sizeof(uint32_t)) == 0;
}

void BatchRenderer::rememberFrame() {
    _lastFrame = _frame;
    _lastBatches = _batches;
    _lastStamps.resize(_batches.size());
    for (std::size_t i = 0; i < _batches.size(); ++i) {
        const Texture* texture = _batches[i].texture;
        const auto* own = dynamic_cast<const PixelTexture*>(texture);
        _lastStamps[i] = texture ? TextureStamp{texture->getSerial(), own ? own->getRevision() : 0u}
                                 : TextureStamp{};
    }
    // Past the counts the buffers hold leftovers of earlier frames, so just the used part is
    // copied; the copies' sizes then serve as the last counts.
    _lastVertices.assign(_vertices.begin(), _vertices.begin() + static_cast<std::ptrdiff_t>(_vertexCount));
    _lastIndices.assign(_indices.begin(), _indices.begin() + static_cast<std::ptrdiff_t>(_indexCount));
    _lastValid = true;
}

void BatchRenderer::beginFrame(const RenderFrame& frame) {
    _frame = frame;
    const float dw = frame.designSize.width > 0.0f ? frame.designSize.width : 1.0f;
    const float dh = frame.designSize.height > 0.0f ? frame.designSize.height : 1.0f;
    // For example, a 480 × 320 design in a 960 × 640 viewport at (0, 40) gives scales of 2 and a y
    // offset of 680: design y 0 lands on pixel row 680 and y 320 on row 40.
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
    // Drops an incomplete last triangle: 8 indices become 6.
    indexCount -= indexCount % 3;
    // Only the last batch can be extended, which keeps the draw order: textures A, B, A make three
    // batches, since merging the two A runs would move one of them past B.
    if (_batches.empty() || _batches.back().texture != texture || _batches.back().blend != blend) {
        Batch batch;
        batch.texture = texture;
        batch.blend = blend;
        batch.firstVertex = static_cast<uint32_t>(_vertexCount);
        batch.firstIndex = static_cast<uint32_t>(_indexCount);
        _batches.push_back(batch);
    }
    Batch& batch = _batches.back();
    // Indices count from the batch's first vertex, not the buffer's. If the batch already holds 4
    // vertices, the caller's index 2 is stored as 6.
    const uint32_t base = batch.vertexCount;

    // Doubling keeps regrowth rare. Resizing may move the storage, so the write pointers below are
    // taken after it.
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
            // kept does not advance, so the next good triangle takes this place and the indices
            // stay contiguous. The vertices stay in the batch even when no triangle uses them.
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
        // A batch is left without indices when all its triangles were dropped.
        if (batch.indexCount == 0) {
            continue;
        }
        stats.triangles += batch.indexCount / 3;
        stats.vertices += batch.vertexCount;
        // Without a device each non-empty batch counts as a draw call, so the statistics still
        // show what the frame would cost.
        if (!_device) {
            ++stats.drawCalls;
            continue;
        }
        // Both pointers start at the batch's own range, which matches its batch-relative indices.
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
    _inFrame = false;
    ++_framesDrawn;
    // The comparison must come before anything reaches the device, since beginFrame would already
    // clear what it shows.
    _lastSkipped = _device && _skipUnchanged && repeatsLastFrame();
    if (_lastSkipped) {
        // The device still shows this very frame; the statistics stay those of the frame it shows.
        ++_framesSkipped;
        return;
    }
    if (_device) {
        _device->setDesignSize(_frame.designSize);
        _device->beginFrame(_frame.frameSize, _frame.viewport, _frame.clearColor);
    }
    _lastStats = submit();
    if (_device) {
        _device->endFrame();
        ++_framesPresented;
        // The copy of the geometry is made only while skipping is on, because nothing else reads
        // it.
        if (_skipUnchanged) {
            rememberFrame();
        }
    }
}

} // namespace engine

#include "engine/scene/LabelAtlas.h"

#include "engine/base/Create.h"
#include "engine/platform/Director.h"
#include "engine/scene/TextureCache.h"

#include <algorithm>

namespace engine {

LabelAtlas::LabelAtlas() {
    setAnchorPoint(anchorMiddle);
}

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                               int itemHeight, int startChar) {
    LabelAtlas* label = createObject<LabelAtlas>();
    if (label && !label->initWithString(text, charMapFile, itemWidth, itemHeight, startChar)) {
        return nullptr;
    }
    return label;
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                int itemHeight, int startChar) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        return false;
    }
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startChar = startChar;
    // A missing map still lays out (sizes come from the cells), so the scene keeps its geometry.
    _texture = TextureCache::getInstance()->addImage(charMapFile);
    if (_texture) {
        // The cells touch: only nearest sampling keeps every glyph to its own cell.
        _texture->setNearestSampling(true);
    }
    setString(text);
    return true;
}

void LabelAtlas::setString(const std::string& text) {
    _text = text;
    updateSize();
}

void LabelAtlas::updateSize() {
    const float f = Director::getInstance()->getContentScaleFactor();
    setContentSize(Size{static_cast<float>(_text.size() * static_cast<std::size_t>(_itemWidth)) / f,
                        static_cast<float>(_itemHeight) / f});
}

std::vector<Vertex> LabelAtlas::buildQuads() const {
    std::vector<Vertex> out;
    if (!_texture) {
        return out;
    }
    const int columns = _texture->getPixelsWide() / _itemWidth;
    const int rows = _texture->getPixelsHigh() / _itemHeight;
    if (columns <= 0 || rows <= 0) {
        return out;
    }
    const float f = Director::getInstance()->getContentScaleFactor();
    const float w = static_cast<float>(_itemWidth) / f, h = static_cast<float>(_itemHeight) / f;
    const float tw = static_cast<float>(_texture->getPixelsWide()),
                th = static_cast<float>(_texture->getPixelsHigh());
    const Color4B white{255, 255, 255, 255};
    out.reserve(_text.size() * 4);
    for (std::size_t i = 0; i < _text.size(); ++i) {
        const int index = static_cast<int>(static_cast<unsigned char>(_text[i])) - _startChar;
        if (index < 0 || index >= columns * rows) {
            continue;
        }
        const float u0 = static_cast<float>((index % columns) * _itemWidth) / tw;
        const float u1 = u0 + static_cast<float>(_itemWidth) / tw;
        const float v0 = static_cast<float>((index / columns) * _itemHeight) / th;
        const float v1 = v0 + static_cast<float>(_itemHeight) / th;
        const float x = static_cast<float>(i) * w;
        out.push_back(Vertex{x, 0, u0, v1, white});
        out.push_back(Vertex{x + w, 0, u1, v1, white});
        out.push_back(Vertex{x, h, u0, v0, white});
        out.push_back(Vertex{x + w, h, u1, v0, white});
    }
    return out;
}

void LabelAtlas::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (color.a == 0) {
        return;
    }
    std::vector<Vertex> vertices = buildQuads();
    if (vertices.empty()) {
        return;
    }
    std::vector<uint16_t> indices;
    indices.reserve(vertices.size() / 4 * 6);
    // Indices are 16-bit: every chunk of 16,000 characters (64,000 vertices) restarts at 0.
    for (std::size_t q = 0; q < vertices.size() / 4; ++q) {
        const auto base = static_cast<uint16_t>((q * 4) % 64000);
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                       uint16_t(base + 1), uint16_t(base + 3)});
    }
    for (Vertex& v : vertices) {
        const Vec2 world = transform.apply(Vec2{v.x, v.y});
        v.x = world.x;
        v.y = world.y;
        v.color = color;
    }
    const std::size_t chunkQuads = 16000;
    for (std::size_t first = 0; first < vertices.size() / 4; first += chunkQuads) {
        const std::size_t count = std::min(chunkQuads, vertices.size() / 4 - first);
        renderer.drawTriangles(_texture.get(), BlendMode::Alpha, vertices.data() + first * 4, count * 4,
                               indices.data() + first * 6, count * 6);
    }
}

} // namespace engine

/*
 * Turns UTF-8 text into textured quads cut from a grid of equal cells. setString() decodes the
 * text to code points and sizes the node from their count, which needs the cell size
 * initWithString() stores first. On each draw, buildQuads() makes white quads in node space, and
 * draw() moves them to world space, colours them and sends them in chunks that 16-bit indices can
 * address.
 */
#include "engine/scene/LabelAtlas.h"

#include "engine/base/Create.h"
#include "engine/scene/Stage.h"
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
    // buildQuads() divides by both cell sizes, so neither may be zero.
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

namespace {

/// The code points of UTF-8 text; a byte that does not start a well-formed, shortest-form
/// sequence stands for itself.
std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> codes;
    codes.reserve(text.size());
    // char may be signed; without the cast, bytes from 0x80 up would turn negative and fail the
    // range checks.
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        std::size_t length = 1;
        char32_t code = lead;
        char32_t least = 0;
        // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms. `least`
        // is the smallest code that needs this length, and a lower result is rejected below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, least = 0x10000;
        }
        bool wellFormed = length == 1 || i + length <= text.size();
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            wellFormed = (next & 0xC0u) == 0x80u;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and codes past 0x10FFFF fall back to the lead byte alone; the
        // next round starts at the byte after it, so no byte is lost.
        if (length > 1 && (!wellFormed || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
            length = 1;
            code = lead;
        }
        codes.push_back(code);
        i += length;
    }
    return codes;
}

} // namespace

void LabelAtlas::setString(const std::string& text) {
    _text = text;
    _codes = decodeUtf8(text);
    updateSize();
}

// Cells are measured in image pixels and the node in points: three characters of 16 pixels at a
// scale factor of 2 make a width of 24.
void LabelAtlas::updateSize() {
    const float f = Stage::getDefault()->getContentScaleFactor();
    setContentSize(Size{static_cast<float>(_codes.size() * static_cast<std::size_t>(_itemWidth)) / f,
                        static_cast<float>(_itemHeight) / f});
}

std::vector<Vertex> LabelAtlas::buildQuads() const {
    std::vector<Vertex> out;
    if (!_texture) {
        return out;
    }
    // Integer division drops a partial cell at the right or bottom edge; an image smaller than one
    // cell gives no quads.
    const int columns = _texture->getPixelsWide() / _itemWidth;
    const int rows = _texture->getPixelsHigh() / _itemHeight;
    if (columns <= 0 || rows <= 0) {
        return out;
    }
    const float f = Stage::getDefault()->getContentScaleFactor();
    const float w = static_cast<float>(_itemWidth) / f, h = static_cast<float>(_itemHeight) / f;
    const float tw = static_cast<float>(_texture->getPixelsWide()),
                th = static_cast<float>(_texture->getPixelsHigh());
    const Color4B white{255, 255, 255, 255};
    out.reserve(_codes.size() * 4);
    for (std::size_t i = 0; i < _codes.size(); ++i) {
        // 64-bit, so that a code below _startChar gives a negative index instead of wrapping
        // around.
        const int64_t index = static_cast<int64_t>(_codes[i]) - _startChar;
        if (index < 0 || index >= static_cast<int64_t>(columns) * rows) {
            // Skipping only the quad leaves the blank: x comes from i, so later characters keep
            // their places.
            continue;
        }
        // With 4 columns, index 5 is column 1 of row 1.
        const float u0 = static_cast<float>((index % columns) * _itemWidth) / tw;
        const float u1 = u0 + static_cast<float>(_itemWidth) / tw;
        const float v0 = static_cast<float>((index / columns) * _itemHeight) / th;
        const float v1 = v0 + static_cast<float>(_itemHeight) / th;
        const float x = static_cast<float>(i) * w;
        // v runs down the image while y runs up, so the bottom corners take v1. The order is
        // bottom-left, bottom-right, top-left, top-right, which the indices in draw() rely on.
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
        // Quad 15,999 starts at vertex 63,996 and quad 16,000 at 0 again, so no index exceeds
        // 63,999.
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
    // Must match the 64,000 vertices at which the indices restart, four per quad. 16,001 visible
    // characters take two calls, of 16,000 quads and of 1.
    const std::size_t chunkQuads = 16000;
    for (std::size_t first = 0; first < vertices.size() / 4; first += chunkQuads) {
        const std::size_t count = std::min(chunkQuads, vertices.size() / 4 - first);
        renderer.drawTriangles(_texture.get(), BlendMode::Alpha, vertices.data() + first * 4, count * 4,
                               indices.data() + first * 6, count * 6);
    }
}

} // namespace engine

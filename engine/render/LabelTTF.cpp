/*
 * Turns a string into a textured quad. Creating a label, changing its text and changing its font
 * size all end in rebuild(), which rasterises the text, stores the pixels in a texture and sizes
 * the node to match, so texture and content size stay in step. draw() only reads that result. The
 * font path is looked up once, in initWithString, and reused by later rebuilds.
 */
#include "engine/render/LabelTTF.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Stage.h"

#include <cmath>

namespace engine {

LabelTTF::LabelTTF() {
    setAnchorPoint(anchorMiddle);
}

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontFile, float fontSize,
                           TextRasterizer::Alignment alignment) {
    LabelTTF* label = createObject<LabelTTF>();
    if (label && !label->initWithString(text, fontFile, fontSize, alignment)) {
        return nullptr;
    }
    return label;
}

bool LabelTTF::initWithString(const std::string& text, const std::string& fontFile, float fontSize,
                              TextRasterizer::Alignment alignment) {
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (!(fontSize > 0.0f)) {
        return false;
    }
    _text = text;
    _fontFile = fontFile;
    _fontSize = fontSize;
    _alignment = alignment;
    _fontPath = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (_fontPath.empty()) {
        ErrorLog::reportOnce("font not found: " + fontFile);
    }
    rebuild();
    return true;
}

void LabelTTF::setString(const std::string& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    rebuild();
}

void LabelTTF::setFontSize(float size) {
    if (!(size > 0.0f) || size == _fontSize) {
        return;
    }
    _fontSize = size;
    rebuild();
}

void LabelTTF::rebuild() {
    TextRasterizer::Image image;
    const float factor = Stage::getDefault()->getContentScaleFactor();
    // Points become pixels, at least one: 12 points at factor 2 give 24, while 0.4 at factor 1
    // rounds to 0 and is raised to 1.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(_fontSize * factor)));
    if (_fontPath.empty() || _text.empty() ||
        !TextRasterizer::getInstance()->render(_fontPath, pixelSize, _text, _alignment, image) ||
        image.width <= 0 || image.height <= 0) {
        _texture = nullptr;
        setContentSize(Size{});
        return;
    }
    const int w = image.width, h = image.height;
    if (_texture && _texture->setPixels(w, h, std::move(image.rgba))) {
        // Same texture object, new pixels: the device notices the revision and uploads again.
    } else {
        _texture = PixelTexture::create("ttf:" + _fontFile, w, h, std::move(image.rgba));
    }
    // Back to points: a 100 by 40 pixel image at factor 2 makes a node of 50 by 20.
    setContentSize(Size{static_cast<float>(w) / factor, static_cast<float>(h) / factor});
}

void LabelTTF::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (!_texture || color.a == 0) {
        return;
    }
    const Size s = getContentSize();
    const Vec2 corners[4] = {{0, 0}, {s.width, 0}, {0, s.height}, {s.width, s.height}};
    // Corners run y up but texture rows run from the top, so the bottom corners take v = 1 and the
    // top ones v = 0.
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = transform.apply(corners[i]);
        quad[i] = Vertex{p.x, p.y, uv[i][0], uv[i][1], color};
    }
    renderer.drawQuad(_texture.get(), BlendMode::Alpha, quad);
}

} // namespace engine

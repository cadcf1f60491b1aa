/*
 * Draws one piece of text in one style. init() rasterises the glyphs once into a texture at the
 * stage's pixel scale and sizes the node back in unscaled units; draw() then adds bold, italic and
 * underline with plain geometry. The node's size therefore covers the upright glyphs only, without
 * the lean or the bold shift.
 */
#include "engine/ui/RichTextRun.h"

#include "engine/base/Create.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/TextRasterizer.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Stage.h"
#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::ui {

namespace {
// Sideways lean of the top edge as a share of the height: a run 30 high leans by 6.
constexpr float slant = 0.2f;
} // namespace

RichTextRun* RichTextRun::create(const std::string& text, const RichTextStyle& style) {
    return createObject<RichTextRun>(text, style);
}

RichTextRun::RichTextRun() = default;

bool RichTextRun::init(const std::string& text, const RichTextStyle& style) {
    if (!Node::init()) {
        return false;
    }
    _text = text;
    _style = style;
    setAnchorPoint({0.0f, 0.0f});
    setColor(style.color);
    const std::string fontFile = TextMeasure::fontFileFor(style.face);
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    const float factor = Stage::getDefault()->getContentScaleFactor();
    // Glyphs are rasterised in whole pixels, at least one: size 24 at a factor of 1.5 gives 36.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(style.size * factor)));
    TextRasterizer::Image image;
    if (!text.empty() && !path.empty() &&
        TextRasterizer::getInstance()->render(path, pixelSize, text, TextRasterizer::Alignment::Left,
                                              image) &&
        image.width > 0 && image.height > 0) {
        const int w = image.width, h = image.height;
        _texture = PixelTexture::create("rich:" + fontFile, w, h, std::move(image.rgba));
        setContentSize(Size{static_cast<float>(w) / factor, static_cast<float>(h) / factor});
    } else {
        // Empty text, a font path that is not found or a failed render still gives a valid node.
        // It has no texture and no width, so draw() shows neither glyphs nor underline.
        setContentSize(Size{0.0f, style.size});
    }
    return true;
}

void RichTextRun::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (color.a == 0) {
        return;
    }
    const Size s = getContentSize();
    if (_texture) {
        const float lean = _style.italic ? s.height * slant : 0.0f;
        // Bold draws the same quad twice, the second time moved right by a sixteenth of the font
        // size but at least 1: size 32 shifts by 2, size 12 by 1.
        const float boldShift = _style.bold ? std::max(1.0f, _style.size / 16.0f) : 0.0f;
        const int passes = _style.bold ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const float dx = pass * boldShift;
            // Bottom-left, bottom-right, top-left, top-right; the top leans right when italic.
            const Vec2 corners[4] = {
                {dx, 0}, {dx + s.width, 0}, {dx + lean, s.height}, {dx + lean + s.width, s.height}};
            // Row 0 of the image is its top, so the bottom corners take v = 1 and the top ones v =
            // 0.
            const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            Vertex quad[4];
            for (int i = 0; i < 4; ++i) {
                const Vec2 p = transform.apply(corners[i]);
                quad[i] = Vertex{p.x, p.y, uv[i][0], uv[i][1], color};
            }
            renderer.drawQuad(_texture.get(), BlendMode::Alpha, quad);
        }
    }
    if (_style.underline && s.width > 0.0f) {
        // The bar is a fourteenth of the font size thick, at least 1, so size 28 gives 2. It
        // starts 12% of the height above the bottom edge and is drawn without a texture.
        const float thickness = std::max(1.0f, _style.size / 14.0f);
        const float y = s.height * 0.12f;
        const Vec2 corners[4] = {{0, y}, {s.width, y}, {0, y + thickness}, {s.width, y + thickness}};
        Vertex quad[4];
        for (int i = 0; i < 4; ++i) {
            const Vec2 p = transform.apply(corners[i]);
            quad[i] = Vertex{p.x, p.y, 0.0f, 0.0f, color};
        }
        renderer.drawQuad(nullptr, BlendMode::Alpha, quad);
    }
}

} // namespace engine::ui

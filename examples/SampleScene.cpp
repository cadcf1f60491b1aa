/*
 * Paints three small test images in memory, writes them as PNG files, loads them back and places
 * sprites, labels and layers made from them at the positions declared in the class. The files must
 * be written first, because the textures and the bitmap label are made from their paths. The
 * images use flat colours, so the expected colour at a spot can be worked out, with glyphColor()
 * and gradientAt() giving the computed ones.
 */
#include "examples/SampleScene.h"

#include "engine/base/Create.h"
#include "engine/render/PngFile.h"
#include "engine/render/LabelTTF.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/LayerGradient.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace engine;

namespace {

// A pixel buffer of four bytes each (red, green, blue, alpha), starting fully transparent. fill()
// overwrites without blending or clipping, so a rectangle must lie wholly inside the canvas.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    /// Rows from the top.
    void fill(int x, int y, int w, int h, const Color4B& c) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                // Row-major offset: in a canvas 128 wide, pixel (40, 40) starts at byte (40 * 128
                // + 40) * 4 = 20640.
                uint8_t* p = &pixels[(static_cast<std::size_t>(j) * width + i) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
    }
    bool save(const std::string& path) const { return PngFile::write(path, width, height, pixels); }

    int width, height;
    std::vector<uint8_t> pixels;
};

constexpr Color4B red{255, 0, 0, 255};
constexpr Color4B yellow{255, 255, 0, 255};
constexpr Color4B white{255, 255, 255, 255};
constexpr Color4B magenta{255, 0, 255, 255};

// Sheet layout (pixels from the top-left): red 40×40 at (0,0); bar 80×20 at (40,0); white 20×20
// at (0,40); a 20×40 frame stored turned clockwise as a 40×20 region at (40,40).
bool writeSheet(const std::string& path) {
    Canvas sheet(128, 64);
    sheet.fill(0, 0, 40, 40, red);
    sheet.fill(40, 0, 40, 20, red);
    sheet.fill(80, 0, 40, 20, yellow);
    sheet.fill(0, 40, 20, 20, white);
    // Turned a quarter clockwise, the image's top (white) lies on the region's right.
    sheet.fill(40, 40, 20, 20, magenta);
    sheet.fill(60, 40, 20, 20, white);
    return sheet.save(path);
}

bool writeCharMap(const std::string& path) {
    Canvas map(160, 96);
    // Cells are 10 × 16, sixteen to a row, starting from the space, whose cell stays transparent.
    // 'A' is 65, so index 33, column 1, row 2, at pixel (10, 32). The last code, 127, ends exactly
    // at the canvas corner.
    for (int code = 33; code < 128; ++code) {
        const int index = code - 32;
        map.fill((index % 16) * 10, (index / 16) * 16, 10, 16, SampleScene::glyphColor(code));
    }
    return map.save(path);
}

bool writePanel(const std::string& path) {
    Canvas panel(30, 30);
    // The whole square first, then the centre over it; the other order would bury the centre. What
    // remains is a border 10 pixels wide.
    panel.fill(0, 0, 30, 30, SampleScene::panelEdge);
    panel.fill(10, 10, 10, 10, SampleScene::panelFill);
    return panel.save(path);
}

// `rect` carries the upright size even for a rotated frame, and the same size is passed as the
// original one, with a zero offset.
Sprite* frameSprite(Texture* sheet, const Rect& rect, bool rotated = false) {
    return Sprite::createWithSpriteFrame(SpriteFrame::create(sheet, rect, rotated, Vec2{}, rect.size));
}

} // namespace

// The multipliers are odd, so two different codes below 256 never share a value in any channel.
// 'A' (65) gives (117, 161, 93) and 'B' (66) gives (170, 2, 122).
Color4B SampleScene::glyphColor(int code) {
    return Color4B{static_cast<uint8_t>((code * 53) % 256), static_cast<uint8_t>((code * 97) % 256),
                   static_cast<uint8_t>((code * 29) % 256), 255};
}

Color4B SampleScene::gradientAt(float y) {
    // Heights count upwards, so 960 gives t = 0 (top colour) and 0 gives t = 1 (bottom colour);
    // heights beyond either end are clamped. At 240, t is 0.75 and the colour is (0, 120, 40).
    const float t = std::clamp((960.0f - y) / 960.0f, 0.0f, 1.0f);
    auto mix = [t](uint8_t top, uint8_t bottom) {
        return static_cast<uint8_t>(std::lround(top + (bottom - top) * t));
    };
    return Color4B{mix(gradientTop.r, gradientBottom.r), mix(gradientTop.g, gradientBottom.g),
                   mix(gradientTop.b, gradientBottom.b), 255};
}

SampleScene* SampleScene::create(const std::string& imageDir, const std::string& fontFile) {
    SampleScene* scene = createObject<SampleScene>();
    // A scene whose images could not be written or loaded is not handed out; the caller gets
    // nullptr.
    if (scene && !scene->initWithAssets(imageDir, fontFile)) {
        return nullptr;
    }
    return scene;
}

bool SampleScene::initWithAssets(const std::string& imageDir, const std::string& fontFile) {
    const std::string sheetPath = imageDir + "/sample_sheet.png";
    const std::string mapPath = imageDir + "/sample_charmap.png";
    const std::string panelPath = imageDir + "/sample_panel.png";
    // Stops at the first image that fails, before anything is loaded or added to the scene.
    if (!writeSheet(sheetPath) || !writeCharMap(mapPath) || !writePanel(panelPath)) {
        return false;
    }
    Texture* sheet = TextureCache::getInstance()->addImage(sheetPath);
    Texture* panelImage = TextureCache::getInstance()->addImage(panelPath);
    if (!sheet || !panelImage) {
        return false;
    }

    // The gradient's vector points down: it starts at the top.
    addChild(LayerGradient::create(gradientTop, gradientBottom, Vec2{0, -1}), -10);

    LayerColor* block = LayerColor::create(colorLayerFill, 80, 40);
    block->setPosition(colorLayerCorner);
    addChild(block);

    // Covers x 80 to 120 and y 800 to 840. The green sprite covers 100 to 140 and 780 to 820, so
    // they share a 20 × 20 square where the z-order shows.
    Sprite* redSprite = frameSprite(sheet, Rect{0, 0, 40, 40});
    redSprite->setAnchorPoint(Vec2{0, 0});
    redSprite->setPosition(redCorner);
    addChild(redSprite, 1);
    // Cut from the white cell: a tint multiplies the texture, so only white comes out as exactly
    // the tint colour.
    Sprite* green = frameSprite(sheet, Rect{0, 40, 20, 20});
    green->setScale(2.0f);
    green->setColor(Color3B{0, 255, 0});
    green->setPosition(greenCentre);
    addChild(green, 0);

    Sprite* turned = frameSprite(sheet, Rect{40, 0, 80, 20});
    turned->setPosition(turnedBarCentre);
    turned->setRotation(90.0f);
    addChild(turned);
    Sprite* flipped = frameSprite(sheet, Rect{40, 0, 80, 20});
    flipped->setPosition(flippedBarCentre);
    flipped->setFlippedX(true);
    addChild(flipped);

    Node* fadedParent = Node::create();
    fadedParent->setPosition(fadedCentre);
    // Set on the parent only. The sprite keeps its own opacity, so it turns half transparent
    // through cascading alone.
    fadedParent->setOpacity(128);
    fadedParent->setCascadeOpacityEnabled(true);
    Sprite* faded = frameSprite(sheet, Rect{0, 40, 20, 20});
    faded->setScale(3.0f);
    fadedParent->addChild(faded);
    addChild(fadedParent);

    Node* tintParent = Node::create();
    tintParent->setPosition(tintedCentre);
    // Magenta on the parent times cyan on the child, channel by channel, leaves (0, 0, 255). Pure
    // blue therefore proves that both tints were applied; either one alone would show its own
    // colour.
    tintParent->setColor(Color3B{255, 0, 255});
    tintParent->setCascadeColorEnabled(true);
    Sprite* tinted = frameSprite(sheet, Rect{0, 40, 20, 20});
    tinted->setScale(3.0f);
    tinted->setColor(Color3B{0, 255, 255});
    tintParent->addChild(tinted);
    addChild(tintParent);

    Sprite* glow = frameSprite(sheet, Rect{0, 40, 20, 20});
    glow->setScale(3.0f);
    glow->setColor(Color3B{128, 0, 0});
    // Adds to what lies behind: the gradient here is about (0, 53, 107), so the result is about
    // (128, 53, 107). Normal blending would hide the green and blue.
    glow->setBlendMode(BlendMode::Additive);
    glow->setPosition(additiveCentre);
    addChild(glow);

    // The rectangle is 20 × 40 although the sheet holds 40 × 20 at that corner; the `true` marks
    // the region as turned.
    Sprite* stored = frameSprite(sheet, Rect{40, 40, 20, 40}, true);
    stored->setPosition(storedTurnedCentre);
    addChild(stored);

    Sprite* hidden = frameSprite(sheet, Rect{0, 0, 40, 40});
    hidden->setPosition(hiddenCentre);
    hidden->setVisible(false);
    addChild(hidden);

    // Cell size and first character must match writeCharMap(), or the label would pick the wrong
    // cells. A label or panel that cannot be made is left out and the scene still counts as built.
    LabelAtlas* label = LabelAtlas::create(labelText, mapPath, 10, 16, ' ');
    if (label) {
        label->setScale(labelScale);
        label->setPosition(labelCentre);
        addChild(label);
    }

    auto* panel = ui::Scale9Sprite::createWithSpriteFrame(
        SpriteFrame::create(panelImage, Rect{0, 0, 30, 30}, false, Vec2{}, Size{30, 30}));
    if (panel) {
        panel->setPreferredSize(Size{panelWidth, panelHeight});
        panel->setPosition(panelCentre);
        addChild(panel);
    }

    // The TrueType label is optional: neither an empty font name nor a failed label makes
    // initialisation fail.
    if (!fontFile.empty()) {
        if (LabelTTF* text = LabelTTF::create("Pyrelith", fontFile, 32.0f)) {
            text->setPosition(ttfCentre);
            addChild(text);
        }
    }
    return true;
}

#pragma once

#include "engine/base/Color4B.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Scene.h"

#include <string>

/// The engine sample: one scene of 540 × 960 points showing each kind of drawing the engine does,
/// at fixed places so a screenshot can be checked pixel by pixel. Its images are generated and
/// written as PNG files first, then loaded the way game assets are.
class SampleScene : public engine::Scene {
public:
    // Background: a gradient from `gradientTop` at the top to `gradientBottom` at the bottom.
    static constexpr engine::Color4B gradientTop{0, 0, 160, 255};
    static constexpr engine::Color4B gradientBottom{0, 160, 0, 255};
    // A red 40 × 40 sprite, anchored at its bottom-left corner, z-order 1; a green one of the same
    // size overlaps its bottom-right quarter, added later at z-order 0, so red stays in front.
    static constexpr engine::Vec2 redCorner{80, 800};
    static constexpr engine::Vec2 greenCentre{120, 800};
    // An 80 × 20 bar, red left half and yellow right half, turned 90° clockwise: red above.
    static constexpr engine::Vec2 turnedBarCentre{440, 820};
    // The same bar flipped horizontally, not turned: yellow left.
    static constexpr engine::Vec2 flippedBarCentre{440, 740};
    // A white 60 × 60 sprite under a parent of opacity 128 that cascades it.
    static constexpr engine::Vec2 fadedCentre{270, 640};
    // A white 60 × 60 sprite tinted blue through its parent's cascaded colour.
    static constexpr engine::Vec2 tintedCentre{100, 640};
    // A (128, 0, 0) sprite drawn additively.
    static constexpr engine::Vec2 additiveCentre{440, 640};
    // A frame stored turned in its sheet; upright it is 20 × 40, white above magenta.
    static constexpr engine::Vec2 storedTurnedCentre{100, 480};
    // An invisible red sprite: nothing may show there.
    static constexpr engine::Vec2 hiddenCentre{440, 480};
    // Bitmap-font label "AB", scale 3: cells of 30 × 48 points, centred here.
    static constexpr engine::Vec2 labelCentre{270, 480};
    static constexpr const char* labelText = "AB";
    static constexpr float labelScale = 3.0f;
    // Nine-slice panel from a 30 × 30 image (10-pixel yellow border, blue centre) stretched to 200 × 100.
    static constexpr engine::Vec2 panelCentre{270, 300};
    static constexpr float panelWidth = 200.0f, panelHeight = 100.0f, panelBorder = 10.0f;
    static constexpr engine::Color4B panelEdge{255, 220, 0, 255};
    static constexpr engine::Color4B panelFill{0, 0, 120, 255};
    // A solid colour layer of 80 × 40 points with its bottom-left corner here.
    static constexpr engine::Vec2 colorLayerCorner{230, 780};
    static constexpr engine::Color4B colorLayerFill{255, 128, 0, 255};
    // A TrueType label, white, when a font was given.
    static constexpr engine::Vec2 ttfCentre{270, 120};

    /// Cell colour of `code` in the generated character map (each glyph cell is one flat colour).
    static engine::Color4B glyphColor(int code);
    /// Background colour at design height `y`.
    static engine::Color4B gradientAt(float y);

    /// `imageDir` receives the generated images; `fontFile` (may be empty) is the TrueType font.
    static SampleScene* create(const std::string& imageDir, const std::string& fontFile);
    bool initWithAssets(const std::string& imageDir, const std::string& fontFile);
};

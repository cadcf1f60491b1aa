// What the window draws of a character map whose cells touch: at any window size and content scale
// every glyph shows its own cell and nothing of its neighbours.
#include "tests/support/OwnXServer.h"
#include "tests/support/SceneApp.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/render/PngFile.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "tests/engine/platform/sdl/SdlTestWindow.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TextureCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Sizes in texels; the whole map is 160 by 48.
constexpr int cellW = 10, cellH = 16, columns = 16, rows = 3;
// The one cell that is not solid white: a dot in its middle, every neighbour lit to its border.
constexpr int dotCell = columns + 1;
constexpr char firstChar = 'A';
// Cell 17 counted from 'A' is 'R', in the second column of the second row, so it has neighbours on
// all four sides and at its corners.
constexpr char dotChar = static_cast<char>(firstChar + dotCell);
// The upper bounds are exclusive: the dot covers columns 4 and 5 and rows 6 to 9. That leaves four
// dark texels to its left and right and six above and below.
constexpr int dotX0 = 4, dotX1 = 6, dotY0 = 6, dotY1 = 10;

// Writes the map into the temporary folder and returns that folder, which the test uses as the
// search path for "cells.png". The name is fixed, so a later run writes over the same file.
std::string writeCharMap() {
    const auto dir = std::filesystem::temp_directory_path() / "pyrelith-atlas-sampling";
    std::filesystem::create_directories(dir);
    const int w = cellW * columns, h = cellH * rows;
    // Every byte starts at 255, so all cells are opaque white and only the dot's cell needs to be
    // painted.
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    for (int y = 0; y < cellH; ++y) {
        for (int x = 0; x < cellW; ++x) {
            const bool dot = x >= dotX0 && x < dotX1 && y >= dotY0 && y < dotY1;
            // Turns a position within the cell into one within the map: cell 17 starts at x 10, y
            // 16.
            const int px = (dotCell % columns) * cellW + x, py = (dotCell / columns) * cellH + y;
            uint8_t* p = &rgba[(static_cast<std::size_t>(py) * w + px) * 4];
            // Outside the dot all four channels are 0, so the cell is transparent there and any
            // light around the dot must come from somewhere else.
            p[0] = p[1] = p[2] = p[3] = dot ? 255 : 0;
        }
    }
    EXPECT_TRUE(PngFile::write((dir / "cells.png").string(), w, h, rgba));
    return dir.string();
}

struct Placement {
    // The position is the label's lower left corner in design points; the scale is the one before
    // the content scale is multiplied in.
    float x, y, scale;
};
// Whole, half and odd positions and scales (times the content scale, so a texel stays over half a
// window pixel even in the smallest window).
const Placement placements[] = {{100.0f, 800.0f, 1.0f},   {60.5f, 640.25f, 1.0f}, {200.3f, 500.7f, 1.37f},
                                {33.7f, 300.1f, 2.5f},    {300.2f, 150.6f, 1.1f}, {411.0f, 90.0f, 3.0f}};

/// The dotted labels at each placement, for the content scale `contentScale`.
Scene* labelsScene(float contentScale) {
    Scene* scene = Scene::create();
    for (const Placement& p : placements) {
        LabelAtlas* label = LabelAtlas::create(std::string(4, dotChar), "cells.png", cellW, cellH, firstChar);
        if (!label) {
            return nullptr;
        }
        label->setAnchorPoint(Vec2{0, 0});
        label->setPosition(Vec2{p.x, p.y});
        label->setScale(p.scale * contentScale);
        scene->addChild(label);
    }
    return scene;
}

struct Box {
    float x0, y0, x1, y1;
};

/// Each dot's box in window pixels (y down), from the same placement the scene used.
std::vector<Box> dotBoxes(const View& view, float contentScale) {
    std::vector<Box> boxes;
    const Rect& vp = view.getViewport();
    // Window pixels for one design point, across and down.
    const float sx = vp.size.width / 540.0f, sy = vp.size.height / 960.0f;
    const float gw = cellW / contentScale, gh = cellH / contentScale;
    // Taken by value, because the scale is changed below and the shared table must keep its own.
    for (Placement p : placements) {
        p.scale *= contentScale;
        for (int i = 0; i < 4; ++i) {
            // Design points, y up: the dot's rows count from the cell's top.
            const float left = p.x + p.scale * (i * gw + dotX0 / contentScale);
            const float right = p.x + p.scale * (i * gw + dotX1 / contentScale);
            // The image counts rows downwards and the scene upwards, so the dot's first row is
            // subtracted from the glyph's height. For the first placement at content scale 1, top
            // is 800 + 16 - 6 = 810 and bottom is 800 + 16 - 10 = 806.
            const float top = p.y + p.scale * (gh - dotY0 / contentScale);
            const float bottom = p.y + p.scale * (gh - dotY1 / contentScale);
            // Subtracting from 960 turns the y axis over. In a 540x960 window the first dot, from
            // 104 to 106 across, ends up between 150 and 154 down.
            boxes.push_back(Box{vp.origin.x + left * sx, vp.origin.y + (960.0f - top) * sy,
                                vp.origin.x + right * sx, vp.origin.y + (960.0f - bottom) * sy});
        }
    }
    return boxes;
}

} // namespace

TEST(AtlasSampling, NoGlyphShowsItsNeighbourCellsAtAnyWindowSizeOrContentScale) {
    const std::string dir = writeCharMap();
    const Size windows[] = {{540, 960}, {1280, 720}, {720, 1280}, {400, 700}, {333, 601}};
    // SDL's own drawing (GL under X, its software renderer under the dummy driver) and the
    // engine's rasterizer in the window.
    struct Way {
        std::string driver;
        DrawingChoice drawing;
    };
    std::vector<Way> ways{{"dummy", DrawingChoice::Gpu}, {"dummy", DrawingChoice::Software}};
    OwnXServer x;
    if (!x.display().empty()) {
        setenv("DISPLAY", x.display().c_str(), 1);
        // SDL's GL renderer is left out under the sanitizers (see OwnXServer.h).
        if (!builtWithAddressSanitizer) {
            ways.push_back({"x11", DrawingChoice::Gpu});
        }
        ways.push_back({"x11", DrawingChoice::Software});
    } else {
        ADD_FAILURE() << "Xvfb could not be started: only SDL's dummy video driver was tried";
    }
    for (const Way& way : ways) {
        const std::string driver =
            way.driver + (way.drawing == DrawingChoice::Gpu ? " with SDL's renderer" : " with the engine's");
        setenv("SDL_VIDEODRIVER", way.driver.c_str(), 1);
        for (const float contentScale : {1.0f, 2.0f}) {
            for (const Size& window : windows) {
                SCOPED_TRACE(driver + " " + std::to_string(int(window.width)) + "x" +
                             std::to_string(int(window.height)) + " content scale " +
                             std::to_string(contentScale));
                Director* director = Director::getInstance();
                director->reset();
                FileUtils::getInstance()->setSearchPaths({dir});
                TextureCache::getInstance()->removeAllTextures();
                auto backend = sdltest::openHiddenWindow(window, way.drawing);
                testsupport::SceneApp app({"pyrelith-atlas", Size{540, 960}, contentScale},
                                          [contentScale] { return labelsScene(contentScale); });
                ASSERT_TRUE(app.launch(*backend));
                ASSERT_TRUE(backend->runOnce());
                ASSERT_EQ(backend->getBatchRenderer().getLastFrameStats().failedCalls, 0u);

                int w = 0, h = 0;
                const std::vector<uint8_t> pixels = backend->readPixels(w, h);
                ASSERT_FALSE(pixels.empty());
                const std::vector<Box> boxes = dotBoxes(*director->getView(), contentScale);
                std::vector<int> litInBox(boxes.size(), 0);
                std::vector<float> texel;
                for (const Box& b : boxes) {
                    texel.push_back((b.x1 - b.x0) / (dotX1 - dotX0));
                }
                int stray = 0, firstX = -1, firstY = -1;
                // Inside the design area: the letterbox bars are lit on purpose.
                const Rect& vp = director->getView()->getViewport();
                const int vx0 = static_cast<int>(std::lround(vp.origin.x)),
                          vx1 = static_cast<int>(std::lround(vp.origin.x + vp.size.width));
                const int vy0 = static_cast<int>(std::lround(vp.origin.y)),
                          vy1 = static_cast<int>(std::lround(vp.origin.y + vp.size.height));
                for (int y = std::max(0, vy0); y < std::min(h, vy1); ++y) {
                    for (int x = std::max(0, vx0); x < std::min(w, vx1); ++x) {
                        const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                        if (std::max({p[0], p[1], p[2]}) <= 24) {
                            continue;
                        }
                        // A pixel belongs to a dot when its centre is within a pixel and a texel of
                        // the box (rounding of the quad and of the sampling); a neighbour's cell
                        // starts four texels away.
                        const float cx = x + 0.5f, cy = y + 0.5f;
                        bool inside = false;
                        for (std::size_t b = 0; b < boxes.size(); ++b) {
                            const float m = 1.0f + texel[b];
                            if (cx > boxes[b].x0 - m && cx < boxes[b].x1 + m && cy > boxes[b].y0 - m &&
                                cy < boxes[b].y1 + m) {
                                inside = true;
                                ++litInBox[b];
                            }
                        }
                        if (!inside && stray++ == 0) {
                            firstX = x;
                            firstY = y;
                        }
                    }
                }
                EXPECT_EQ(stray, 0) << "first stray pixel at " << firstX << "," << firstY;
                for (std::size_t b = 0; b < boxes.size(); ++b) {
                    EXPECT_GT(litInBox[b], 0) << "dot " << b << " was not drawn";
                }
                sdltest::closeWindow(backend);
            }
        }
    }
    TextureCache::getInstance()->removeAllTextures();
    FileUtils::getInstance()->setSearchPaths({});
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
}

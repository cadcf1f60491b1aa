// Text in a window smaller than the design size keeps its strokes: a TrueType label and a character
// map label drawn at 400x700 and in a landscape 1280x720 window read as the same text drawn at 1:1
// and shrunk with a box filter, on SDL's accelerated renderer and on the engine's rasterizer.
#include "tests/support/OwnXServer.h"
#include "tests/support/SceneApp.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/render/PngFile.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "tests/engine/platform/sdl/SdlTestWindow.h"
#include "engine/platform/sdl/SdlTextRasterizer.h"
#include "engine/render/LabelTTF.h"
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

// A character map of glyphs made of one-texel strokes: glyph k has a bar across at row 3 + k and
// one down at column 1 + k, so whatever the scale's phase some glyph's bar falls between two
// pixel centres.
constexpr int cellW = 12, cellH = 16, glyphs = 10;
constexpr char firstChar = 'A';

std::string writeCharMap() {
    const auto dir = std::filesystem::temp_directory_path() / "pyrelith-small-window-text";
    std::filesystem::create_directories(dir);
    const int w = cellW * glyphs, h = cellH;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    for (int k = 0; k < glyphs; ++k) {
        for (int y = 1; y < cellH - 1; ++y) {
            for (int x = 1; x < cellW - 1; ++x) {
                if (y == 3 + k || x == 1 + k) {
                    uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + k * cellW + x) * 4];
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        }
    }
    EXPECT_TRUE(PngFile::write((dir / "strokes.png").string(), w, h, rgba));
    return dir.string();
}

const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";

/// Where each label is, in design points (y up), and how much room it is given for the check.
struct Region {
    float x0, y0, x1, y1;
};
const Region ttfRegion{20, 640, 520, 760};
const Region mapRegion{20, 400, 520, 520};

/// Three TrueType lines and two rows of the stroke map, where `ttfRegion` and `mapRegion` say.
Scene* textScene() {
    Scene* scene = Scene::create();
    const char* lines[] = {"progression et vos reglages", "We never sell your name", "nom de joueur, succes"};
    for (int i = 0; i < 3; ++i) {
        LabelTTF* text = LabelTTF::create(lines[i], font, 15.0f + 2.0f * i, TextRasterizer::Alignment::Left);
        if (!text || !text->getTexture()) {
            return nullptr;
        }
        text->setAnchorPoint(Vec2{0, 0});
        text->setPosition(Vec2{30.0f, 740.0f - 35.0f * i});
        scene->addChild(text);
    }
    std::string all;
    for (int k = 0; k < glyphs; ++k) {
        all += static_cast<char>(firstChar + k);
    }
    for (int i = 0; i < 2; ++i) {
        LabelAtlas* map = LabelAtlas::create(all + all, "strokes.png", cellW, cellH, firstChar);
        if (!map) {
            return nullptr;
        }
        map->setAnchorPoint(Vec2{0, 0});
        map->setPosition(Vec2{30.0f + 3.0f * i, 480.0f - 40.0f * i});
        scene->addChild(map);
    }
    return scene;
}

/// A window's picture: the brightest channel of each pixel, and where the design area lies.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> ink;
    Rect viewport;
    float at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
};

Picture draw(const Size& window, DrawingChoice drawing, const std::string& dir) {
    Picture picture;
    Director* director = Director::getInstance();
    director->reset();
    FileUtils::getInstance()->setSearchPaths({dir});
    TextureCache::getInstance()->removeAllTextures();
    auto backend = sdltest::openHiddenWindow(window, drawing);
    testsupport::SceneApp app({"pyrelith-small-window-text"}, textScene);
    EXPECT_TRUE(app.launch(*backend));
    EXPECT_TRUE(backend->runOnce());
    EXPECT_EQ(backend->getBatchRenderer().getLastFrameStats().failedCalls, 0u);
    const std::vector<uint8_t> pixels = backend->readPixels(picture.width, picture.height);
    picture.viewport = director->getView()->getViewport();
    picture.ink.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.ink.size() && i * 4 + 3 < pixels.size(); ++i) {
        picture.ink[i] = std::max({pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]}) / 255.0f;
    }
    sdltest::closeWindow(backend);
    return picture;
}

/// The mean ink of the 1:1 picture over [x0, x1) × [y0, y1) (its pixels, fractions of a pixel
/// weighed by how much of them is covered): the box filter.
float boxFiltered(const Picture& full, double x0, double y0, double x1, double y1) {
    double sum = 0.0, area = 0.0;
    for (int y = std::max(0, static_cast<int>(std::floor(y0)));
         y < std::min(full.height, static_cast<int>(std::ceil(y1))); ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = std::max(0, static_cast<int>(std::floor(x0)));
             x < std::min(full.width, static_cast<int>(std::ceil(x1))); ++x) {
            const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            sum += wx * wy * full.at(x, y);
            area += wx * wy;
        }
    }
    return area > 0.0 ? static_cast<float>(sum / area) : 0.0f;
}

struct Comparison {
    int inked = 0;  // pixels the shrunk 1:1 picture inks clearly
    int darker = 0; // of those, pixels the small window draws much darker
    int lost = 0;   // of those, pixels the small window leaves (almost) dark, and their neighbours too
};

/// Compares the small window's pixels over `region` with the 1:1 picture shrunk onto them.
Comparison compare(const Picture& small, const Picture& full, const Region& region) {
    Comparison result;
    const Rect& vp = small.viewport;
    const double sx = vp.size.width / 540.0, sy = vp.size.height / 960.0;
    const double fx = full.viewport.size.width / 540.0, fy = full.viewport.size.height / 960.0;
    const int px0 = static_cast<int>(std::floor(vp.origin.x + region.x0 * sx));
    const int px1 = static_cast<int>(std::ceil(vp.origin.x + region.x1 * sx));
    const int py0 = static_cast<int>(std::floor(vp.origin.y + (960.0 - region.y1) * sy));
    const int py1 = static_cast<int>(std::ceil(vp.origin.y + (960.0 - region.y0) * sy));
    for (int y = std::max(0, py0); y < std::min(small.height, py1); ++y) {
        for (int x = std::max(0, px0); x < std::min(small.width, px1); ++x) {
            // The pixel's square in design points (y down), then in the 1:1 picture's pixels.
            const double dx0 = (x - vp.origin.x) / sx, dx1 = (x + 1 - vp.origin.x) / sx;
            const double dy0 = (y - vp.origin.y) / sy, dy1 = (y + 1 - vp.origin.y) / sy;
            const float expected =
                boxFiltered(full, full.viewport.origin.x + dx0 * fx, full.viewport.origin.y + dy0 * fy,
                            full.viewport.origin.x + dx1 * fx, full.viewport.origin.y + dy1 * fy);
            if (expected < 0.4f) {
                continue;
            }
            if (small.at(x, y) < expected - 0.4f) {
                ++result.darker;
            }
            ++result.inked;
            // Filtering may move a stroke by under a pixel (sampled between texels, or with a cell's
            // corners pulled in by half a texel so no sample reaches the next cell): a stroke is
            // only lost where neither the pixel nor any pixel beside it has ink.
            float near = small.at(x, y);
            if (x > 0)
                near = std::max(near, small.at(x - 1, y));
            if (x + 1 < small.width)
                near = std::max(near, small.at(x + 1, y));
            if (y > 0)
                near = std::max(near, small.at(x, y - 1));
            if (y + 1 < small.height)
                near = std::max(near, small.at(x, y + 1));
            if (near < 0.1f) {
                ++result.lost;
            }
        }
    }
    return result;
}

} // namespace

TEST(SmallWindowText, StrokesSurviveInWindowsSmallerThanTheDesignSize) {
    const std::string dir = writeCharMap();
    SdlTextRasterizer text;
    TextRasterizer::setInstance(&text);
    struct Way {
        std::string driver;
        DrawingChoice drawing;
    };
    // The engine's rasterizer in a window (under X and under the dummy driver), and SDL's GL
    // renderer under X. The leak checker cannot tell the GL driver's own allocations from ours
    // once it is unloaded, so sanitized builds leave the GL out.
    std::vector<Way> ways{{"dummy", DrawingChoice::Software}};
    OwnXServer x;
    if (!x.display().empty()) {
        setenv("DISPLAY", x.display().c_str(), 1);
        ways.push_back({"x11", DrawingChoice::Software});
        if (!builtWithAddressSanitizer) {
            ways.push_back({"x11", DrawingChoice::Gpu});
        }
    } else {
        ADD_FAILURE() << "Xvfb could not be started: only SDL's dummy video driver was tried";
    }
    const Size windows[] = {{400, 700}, {1280, 720}};
    for (const Way& way : ways) {
        setenv("SDL_VIDEODRIVER", way.driver.c_str(), 1);
        const std::string name = way.driver + (way.drawing == DrawingChoice::Gpu ? " gpu" : " software");
        const Picture full = draw(Size{540, 960}, way.drawing, dir);
        ASSERT_EQ(full.width, 540) << name;
        ASSERT_EQ(full.height, 960) << name;
        for (const Size& window : windows) {
            SCOPED_TRACE(name + " " + std::to_string(int(window.width)) + "x" +
                         std::to_string(int(window.height)));
            const Picture small = draw(window, way.drawing, dir);
            ASSERT_GT(small.width, 0);
            ASSERT_LT(small.viewport.size.width, 540.0f);
            const Comparison ttf = compare(small, full, ttfRegion);
            const Comparison map = compare(small, full, mapRegion);
            // Enough ink to judge by: every stroke of the labels, shrunk.
            EXPECT_GT(ttf.inked, 300);
            EXPECT_GT(map.inked, 300);
            // TrueType text sampled nearest while shrunk loses parts of its strokes (an "e" without
            // its bar): pixels far darker than the shrunk picture.
            EXPECT_LE(ttf.darker, ttf.inked / 100)
                << "TrueType: " << ttf.darker << " of " << ttf.inked << " inked pixels far too dark";
            // A character map's one-texel strokes sampled away leave dark rows and columns. Its
            // strokes may move by under a pixel (see compare), so only ink missing from a pixel and
            // its neighbours counts.
            EXPECT_LE(map.lost, map.inked / 100)
                << "character map: " << map.lost << " of " << map.inked << " inked pixels left dark";
        }
    }
    TextRasterizer::setInstance(nullptr);
    TextureCache::getInstance()->removeAllTextures();
    FileUtils::getInstance()->setSearchPaths({});
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
}

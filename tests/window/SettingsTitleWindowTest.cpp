// The settings' title as the window shows it, zoomed on each glyph of "RÉGLAGES" and "OPÇÕES":
// every texel of the character map's cells reaches the window, and the marks of the accented
// capitals stand whole above their letters. Before, the map clipped the row above the cell, so
// É read as Ė and Õ as an Ö with a bar.
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "engine/platform/Settings.h"
#include "engine/platform/View.h"
#include "engine/render/PngFile.h"
#include "engine/platform/sdl/SdlBackend.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/Panel.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/scenes/MenuLayer.h"
#include "tests/engine/platform/sdl/SdlTestWindow.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/SceneApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Size of a cell in texels, and the character code of the first cell. Cells follow in code order,
// left to right and then down.
constexpr int cellW = 10, cellH = 16, firstCode = 32;

/// The main menu as the app shows it: its sprite sheet, at the app's content scale (a cell of 10
/// texels spans 12 points).
testsupport::SceneApp menuApp() {
    return testsupport::SceneApp({"pyrelith-titles", Size{540, 960}, 800.0f / 960.0f}, []() -> Scene* {
        // The frames go into the cache before the menu is built, and a sheet that fails to load
        // gives no scene at all.
        if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist")) {
            return nullptr;
        }
        return MenuLayer::createScene();
    });
}

/// The map's cells as lit (alpha over half) or not, read from the shipped PNG.
struct CharMap {
    int width = 0, height = 0;
    // Four bytes a texel, rows from the top down, as the PNG reader fills it in.
    std::vector<uint8_t> rgba;
    bool lit(char32_t code, int tx, int ty) const {
        // É is code 201, so index 169. In a map 160 texels wide, for example, a row holds 16
        // cells, and the glyph is in column 9 of row 10, with its corner at (90, 160). The code
        // must be one the map holds and tx, ty must lie inside the cell.
        const int index = static_cast<int>(code) - firstCode;
        const int x = (index % (width / cellW)) * cellW + tx, y = (index / (width / cellW)) * cellH + ty;
        return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] > 127;
    }
};

/// The settings popup's title label, or null.
LabelAtlas* findTitle(Node* node, const std::string& text) {
    // Searches depth first and returns the first label with exactly this text. The node itself
    // must not be null.
    if (auto* label = dynamic_cast<LabelAtlas*>(node); label && label->getString() == text) {
        return label;
    }
    for (Node* child : node->getChildren()) {
        if (LabelAtlas* found = findTitle(child, text)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

TEST(SettingsTitleWindow, AccentedCapitalsShowWholeAtTwoWindowSizes) {
    testfiles::TempFolder data;
    FileUtils* files = FileUtils::getInstance();
    files->setAssetRoot(PYRELITH_ASSET_ROOT);
    files->setSearchPaths({});
    // Set before the settings and the config are reopened, so that they work in the empty folder
    // and not with what an earlier test or the user left.
    files->setWritablePath(data.path());
    Settings::getInstance()->reload();
    Config::getInstance()->reopen();
    Config::getInstance()->loadFbs();

    CharMap map;
    // Read directly from the file, apart from the texture the game loads, so that the map can
    // serve as the reference for what the window shows.
    ASSERT_TRUE(
        PngFile::read(std::string(PYRELITH_ASSET_ROOT) + "/fontmap2.png", map.width, map.height, map.rgba));

    std::string driver = "dummy";
    // Lives to the end of the test, since the x11 windows opened below depend on this server.
    OwnXServer x;
    if (!x.display().empty()) {
        setenv("DISPLAY", x.display().c_str(), 1);
        driver = "x11";
    } else {
        // Marks the test as failed but lets it go on, so the titles are still compared under the
        // dummy driver.
        ADD_FAILURE() << "Xvfb could not be started: only SDL's dummy video driver was tried";
    }
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    const std::string shots = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(shots);

    struct Title {
        const char* lang;
        std::u32string text;
        /// The glyphs whose mark stands above the capital (indices into text).
        std::vector<std::size_t> accented;
    };
    // É is glyph 1 of the first title and Õ glyph 3 of the second. Ç is left out because its mark
    // hangs below the letter.
    const Title titles[] = {{"fr", U"RÉGLAGES", {1}}, {"pt", U"OPÇÕES", {3}}};
    // The first size gives one window pixel per point. The second scales by a fraction (400 / 540
    // = 0.74, 700 / 960 = 0.73), so texel edges fall between pixels.
    const Size windows[] = {{540, 960}, {400, 700}};
    for (const Title& title : titles) {
        for (const Size& window : windows) {
            for (const DrawingChoice drawing : {DrawingChoice::Gpu, DrawingChoice::Software}) {
                if (drawing == DrawingChoice::Gpu && builtWithAddressSanitizer) {
                    continue;
                }
                const std::string name = std::string(title.lang) + "-" + std::to_string(int(window.width)) +
                                         "x" + std::to_string(int(window.height)) +
                                         (drawing == DrawingChoice::Gpu ? "-gpu" : "-software");
                SCOPED_TRACE(driver + " " + name);
                // The language is set before the strings are reloaded, and both before the menu is
                // launched, so that its labels are made with the right text.
                Language::setOverride(title.lang);
                LocalizedStrings::getInstance()->reload();
                Director* director = Director::getInstance();
                director->reset();
                TextureCache::getInstance()->removeAllTextures();
                auto backend = sdltest::openHiddenWindow(window, drawing);
                testsupport::SceneApp app = menuApp();
                ASSERT_TRUE(app.launch(*backend));
                Scene* scene = director->getRunningScene();
                ASSERT_NE(scene, nullptr);
                MenuLayer* menu = nullptr;
                for (Node* child : scene->getChildren()) {
                    menu = menu ? menu : dynamic_cast<MenuLayer*>(child);
                }
                ASSERT_NE(menu, nullptr);
                menu->showSettingsPopup();
                // The popup exists only in the scene until a frame is drawn; the pixels are read
                // after that frame.
                ASSERT_TRUE(backend->runOnce());
                int w = 0, h = 0;
                const std::vector<uint8_t> pixels = backend->readPixels(w, h);
                ASSERT_FALSE(pixels.empty());
                // Saved before the checks on the label and its glyphs, so the picture is there to
                // look at when one of them fails.
                PngFile::write(shots + "/settings-title-" + name + ".png", w, h, pixels);

                LabelAtlas* label =
                    findTitle(menu->getSettingsPopup(), LocalizedStrings::getInstance()->get("settings"));
                ASSERT_NE(label, nullptr);
                const Rect& vp = director->getView()->getViewport();
                const float sx = vp.size.width / 540.0f, sy = vp.size.height / 960.0f;
                // Eight glyphs are 80 texels, so a title 96 points wide gives 1.2 points a texel.
                const float pointsPerTexel =
                    label->getContentSize().width / (static_cast<float>(title.text.size()) * cellW);
                // The window pixel under the centre of texel (tx, ty) of glyph i, and whether it is lit.
                auto pixelOf = [&](std::size_t i, float tx, float ty) {
                    // Texel rows count down from the top of the cell while points count up from
                    // the bottom, so row 0 lies at the label's full height.
                    const Vec2 local{(static_cast<float>(i * cellW) + tx) * pointsPerTexel,
                                     (static_cast<float>(cellH) - ty) * pointsPerTexel};
                    const Vec2 world = label->convertToWorldSpace(local);
                    // World points become window pixels through the viewport's origin and scale; y
                    // is turned over again, since the window's rows count downwards.
                    return std::pair{static_cast<int>(vp.origin.x + world.x * sx),
                                     static_cast<int>(vp.origin.y + (960.0f - world.y) * sy)};
                };
                auto litAt = [&](int px, int py) {
                    if (px < 0 || py < 0 || px >= w || py >= h) {
                        return false;
                    }
                    const uint8_t* p = &pixels[(static_cast<std::size_t>(py) * w + px) * 4];
                    // Takes the darkest of the three colours, so only near-white counts as lit and
                    // a bright but coloured background does not.
                    return std::min({p[0], p[1], p[2]}) > 160;
                };
                auto shown = [&](std::size_t i, int tx, int ty) {
                    const auto [px, py] = pixelOf(i, tx + 0.5f, ty + 0.5f);
                    return litAt(px, py);
                };
                // Window pixels per texel: the quads' edges may round a pixel either way.
                const float texelPixels = static_cast<float>(pixelOf(0, 1, 0).first - pixelOf(0, 0, 0).first);
                // The reach of one window pixel, in texels: half a texel at two pixels a texel.
                // When both corners fall on the same pixel the difference is 0, and a whole texel
                // is used instead.
                const float slack = texelPixels > 0.0f ? 1.0f / texelPixels : 1.0f;
                auto mapNear = [&](std::size_t i, int tx, int ty, bool state) {
                    for (const float dx : {-slack, slack}) {
                        for (const float dy : {-slack, slack}) {
                            const int nx = static_cast<int>(std::floor(tx + 0.5f + dx));
                            const int ny = static_cast<int>(std::floor(ty + 0.5f + dy));
                            // Neighbours outside the cell are passed over, so the next glyph
                            // cannot excuse a wrong texel at the edge. With a slack of 1, texel 4
                            // is compared with 3 and 5; with 0.5, with 4 and 5.
                            if (nx >= 0 && ny >= 0 && nx < cellW && ny < cellH &&
                                map.lit(title.text[i], nx, ny) == state) {
                                return true;
                            }
                        }
                    }
                    return false;
                };
                for (std::size_t i = 0; i < title.text.size(); ++i) {
                    std::string zoomed, expected;
                    // Counts only texels that differ from the map and have no neighbour there in
                    // the state shown; the two drawings are for the failure message.
                    int mismatches = 0;
                    for (int ty = 0; ty < cellH; ++ty) {
                        for (int tx = 0; tx < cellW; ++tx) {
                            const bool want = map.lit(title.text[i], tx, ty);
                            const bool got = shown(i, tx, ty);
                            // A texel drawn as its neighbour within a window pixel is rounding, not a cut.
                            mismatches += want != got && !mapNear(i, tx, ty, got);
                            zoomed += got ? '#' : '.';
                            expected += want ? '#' : '.';
                        }
                        zoomed += '\n';
                        expected += '\n';
                    }
                    EXPECT_EQ(mismatches, 0) << "glyph " << i << " in the window:\n"
                                             << zoomed << "in the map:\n"
                                             << expected;
                }
                // The mark of an accented capital: whole rows above the letter's top, at least two
                // rows and three texels tall and wide, with a blank row between.
                for (std::size_t i : title.accented) {
                    int letterTop = -1;
                    // Goes up from the bottom and stops at the first blank row above row 12; the
                    // rows under that limit may be blank below the letter. With row 4 blank and
                    // the letter from row 5 down, letterTop is 5.
                    for (int ty = cellH - 1; ty >= 0; --ty) {
                        bool any = false;
                        for (int tx = 0; tx < cellW; ++tx) {
                            any = any || shown(i, tx, ty);
                        }
                        if (!any && letterTop < 0 && ty < 12) {
                            letterTop = ty + 1;
                        }
                    }
                    // It stays -1 without a gap. At 3 or more, at least rows 0 and 1 are left
                    // above the blank row, the two rows a mark needs.
                    ASSERT_GT(letterTop, 2) << "glyph " << i << " has no gap above its letter";
                    int markRows = 0, markTexels = 0;
                    // Ends before the blank row at letterTop - 1, so nothing of the letter is
                    // counted as its mark.
                    for (int ty = 0; ty < letterTop - 1; ++ty) {
                        int inRow = 0;
                        for (int tx = 0; tx < cellW; ++tx) {
                            inRow += shown(i, tx, ty);
                        }
                        markRows += inRow > 0;
                        markTexels += inRow;
                    }
                    // A capital that lost its mark still has a blank row above it and passes the
                    // gap check, but counts 0 rows here.
                    EXPECT_GE(markRows, 2) << "glyph " << i;
                    EXPECT_GE(markTexels, 3) << "glyph " << i;
                }
                sdltest::closeWindow(backend);
            }
        }
    }
    // Language, strings, textures, driver and display are shared by the whole process, so they are
    // put back for the tests that follow. The X server ends with this test, and DISPLAY must not
    // go on naming it.
    Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
    TextureCache::getInstance()->removeAllTextures();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    Config::getInstance()->reopen();
}

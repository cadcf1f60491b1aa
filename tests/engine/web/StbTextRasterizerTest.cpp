/*
 * Checks the text rasterizer built on stb_truetype: the pixels it produces, the input it refuses
 * and how it aligns lines. Tests render into an RGBA image and read the ink from the alpha byte,
 * as the colour bytes stay white. On desktop builds it is also measured against the SDL
 * rasterizer, so that layouts sized for one fit the other. That comparison is left out under
 * Emscripten, together with the SDL header it needs.
 */
#include "engine/platform/web/StbTextRasterizer.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include "engine/platform/sdl/SdlTextRasterizer.h"
#endif

namespace {

const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";

TEST(StbTextRasterizerTest, DrawsWhiteInkOnTransparentPixels) {
    engine::StbTextRasterizer text;
    engine::TextRasterizer::Image image;
    ASSERT_TRUE(text.render(font, 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    ASSERT_GT(image.width, 0);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
    int inked = 0;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        EXPECT_EQ(image.rgba[i], 255);
        // Only clearly covered pixels count, so faint edges alone cannot pass for drawn letters.
        inked += image.rgba[i + 3] > 128;
    }
    EXPECT_GT(inked, 20);
}

TEST(StbTextRasterizerTest, RefusesWhatItCannotRead) {
    engine::StbTextRasterizer text;
    engine::TextRasterizer::Image image;
    EXPECT_FALSE(text.render("/nonexistent/font.ttf", 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    // A file that exists but is JSON, so the refusal has to come from reading its content, not
    // from opening it.
    const std::string notFont = std::string(PYRELITH_ASSET_ROOT) + "/strings/strings.json";
    EXPECT_FALSE(text.render(notFont, 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    // Empty text is no error: it succeeds and gives an image of zero width.
    EXPECT_TRUE(text.render(font, 24, "", engine::TextRasterizer::Alignment::Left, image));
    EXPECT_EQ(image.width, 0);
}

TEST(StbTextRasterizerTest, AlignsLinesInTheWidestLinesBox) {
    engine::StbTextRasterizer text;
    engine::TextRasterizer::Image left, right;
    ASSERT_TRUE(text.render(font, 20, "WWWWWW\ni", engine::TextRasterizer::Alignment::Left, left));
    ASSERT_TRUE(text.render(font, 20, "WWWWWW\ni", engine::TextRasterizer::Alignment::Right, right));
    ASSERT_EQ(left.width, right.width);
    ASSERT_EQ(left.height, right.height);
    // The short second line's ink sits at the left edge in one and at the right edge in the other.
    auto inkColumn = [](const engine::TextRasterizer::Image& image, bool first) {
        int found = -1;
        for (int y = image.height / 2; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] > 0) {
                    if (first ? (found < 0 || x < found) : x > found) {
                        found = x;
                    }
                }
            }
        }
        return found;
    };
    // Each check takes the edge of the "i" farthest from its side: its right edge must lie in the
    // left third, its left edge in the right third.
    EXPECT_LT(inkColumn(left, false), left.width / 3);
    EXPECT_GT(inkColumn(right, true), right.width * 2 / 3);
}

#ifndef __EMSCRIPTEN__
/// Every text of every language the game ships, at the sizes it uses: the browser's text is as
/// high as the desktop's and about as wide. The desktop's widths come from FreeType's auto-hinter,
/// which moves glyph advances by up to a pixel at small sizes; stb_truetype has no hinter, so a
/// width may differ by that much per few glyphs, never more than a tenth.
TEST(StbTextRasterizerTest, SizesMatchTheDesktopsForEveryShippedText) {
    // Adds cases the shipped strings may lack: a lone space, accents, letter pairs that fonts join
    // or kern, and an empty line between two others.
    std::vector<std::string> texts = {"Pyrelith", "A", " ", "Hello, world!", "1234567890", "Tap to start\nnow",
                                      "Ünïcödé çà", "ffi fl WAVE Tå", "x\n\nx"};
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PYRELITH_ASSET_ROOT) + "/strings")) {
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        rapidjson::Document doc;
        doc.Parse(all.str().c_str());
        ASSERT_TRUE(doc.IsObject()) << entry.path();
        for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
            // Strings starting with "<" are markup, not text drawn as it stands, so they are left
            // out.
            if (it->value.IsString() && it->value.GetString()[0] != '<') {
                texts.emplace_back(it->value.GetString());
            }
        }
    }
    engine::StbTextRasterizer stb;
    engine::SdlTextRasterizer sdl;
    int compared = 0;
    int differ = 0;
    for (const int size : {13, 18, 20, 22, 25, 26, 30, 33, 40}) {
        for (const std::string& text : texts) {
            engine::TextRasterizer::Image a, b;
            ASSERT_TRUE(sdl.render(font, size, text, engine::TextRasterizer::Alignment::Left, a)) << text;
            ASSERT_TRUE(stb.render(font, size, text, engine::TextRasterizer::Alignment::Left, b)) << text;
            ++compared;
            // The fixed 2 pixels give short texts some room, where a tenth rounds down to nothing.
            // A desktop width of 125 allows 2 + 12 = 14 pixels of difference; 15 is too many.
            const bool wide = std::abs(a.width - b.width) > 2 + a.width / 10;
            if (wide || std::abs(a.height - b.height) > 1) {
                // Prints at most 29 mismatches to keep the log readable, but goes on counting for
                // the total below.
                if (++differ < 30) {
                    ADD_FAILURE() << "\"" << text << "\" at " << size << " px: desktop " << a.width << "x" << a.height
                                  << ", browser " << b.width << "x" << b.height;
                }
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << compared;
}
#endif

} // namespace

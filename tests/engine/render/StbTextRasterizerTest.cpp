/*
 * Checks the text rasterizer against the Roboto font in the asset root: the pixels it fills in,
 * the input it refuses and where it puts lines. The image is an output argument and success is a
 * bool, so a test asserts the result before it reads the size or the pixels. measure takes the
 * same font, size and text as render and is held to the same numbers.
 */
#include "engine/render/StbTextRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";

TEST(StbTextRasterizerTest, DrawsWhiteInkOnTransparentPixels) {
    engine::StbTextRasterizer text;
    engine::TextRasterizer::Image image;
    ASSERT_TRUE(text.render(font, 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    ASSERT_GT(image.width, 0);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
    int inked = 0;
    // Pixels are four bytes each, with the ink in the alpha byte at i + 3. Red has to be 255 even
    // where nothing is drawn; only alpha above 128 counts as inked, which leaves out faint edges.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        EXPECT_EQ(image.rgba[i], 255);
        inked += image.rgba[i + 3] > 128;
    }
    EXPECT_GT(inked, 20);
}

TEST(StbTextRasterizerTest, RefusesWhatItCannotRead) {
    engine::StbTextRasterizer text;
    engine::TextRasterizer::Image image;
    EXPECT_FALSE(text.render("/nonexistent/font.ttf", 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    const std::string notFont = std::string(PYRELITH_ASSET_ROOT) + "/strings/strings.json";
    EXPECT_FALSE(text.render(notFont, 24, "Hi", engine::TextRasterizer::Alignment::Left, image));
    // Empty text is a success of zero width, so the bool tells it apart from a font that cannot be
    // read.
    EXPECT_TRUE(text.render(font, 24, "", engine::TextRasterizer::Alignment::Left, image));
    EXPECT_EQ(image.width, 0);
}

// Measuring (what wrapped text does word by word) gives render's very size without drawing.
TEST(StbTextRasterizerTest, MeasuresWhatRenderDraws) {
    engine::StbTextRasterizer text;
    const char* texts[] = {"Hi", "WWWWWW\ni", "last line ends\n", "\n", " ", "RÉGLAGES — OPÇÕES", "privacy,", ""};
    for (int size : {9, 17, 24, 61}) {
        for (const char* t : texts) {
            engine::TextRasterizer::Image image;
            ASSERT_TRUE(text.render(font, size, t, engine::TextRasterizer::Alignment::Left, image));
            // Starting at -1 keeps an output left untouched from matching the zero width of empty
            // text.
            int width = -1, height = -1;
            ASSERT_TRUE(text.measure(font, size, t, width, height));
            EXPECT_EQ(width, image.width) << size << " " << t;
            EXPECT_EQ(height, image.height) << size << " " << t;
        }
    }
    int width = 0, height = 0;
    EXPECT_FALSE(text.measure("/nonexistent/font.ttf", 24, "Hi", width, height));
    EXPECT_FALSE(text.measure(font, 0, "Hi", width, height));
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
        // Searching from the middle row down keeps the wide first line out of the result.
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
    // The left image is judged by its last inked column and the right one by its first, so the
    // whole i must lie in the outer third.
    EXPECT_LT(inkColumn(left, false), left.width / 3);
    EXPECT_GT(inkColumn(right, true), right.width * 2 / 3);
}

} // namespace

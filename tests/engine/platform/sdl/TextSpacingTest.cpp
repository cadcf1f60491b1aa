// TrueType text keeps the letter spacing of the font's design at every size: no glyph is pushed
// a pixel aside by rounding, which at small sizes reads as a gap inside a word ("adver tising").
#include "engine/platform/sdl/SdlTextRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;

TEST(TextSpacing, EveryPrefixOfASentenceIsAsWideAsTheFontDesignsItAtEverySize) {
    const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";
    // A large size stands for the design: rounding to whole pixels is a small share of it there.
    constexpr int reference = 480;
    const std::string sentences[] = {"Our advertising partners", "Werbepartner können", "publicitaires"};
    SdlTextRasterizer text;
    for (const std::string& sentence : sentences) {
        for (std::size_t n = 1; n <= sentence.size(); ++n) {
            const std::string prefix = sentence.substr(0, n);
            if (prefix.back() == ' ' || (static_cast<unsigned char>(sentence[n - 1]) & 0xC0) == 0xC0) {
                continue;
            }
            TextRasterizer::Image large;
            ASSERT_TRUE(text.render(font, reference, prefix, TextRasterizer::Alignment::Left, large));
            for (int size = 12; size <= 30; size += 3) {
                TextRasterizer::Image small;
                ASSERT_TRUE(text.render(font, size, prefix, TextRasterizer::Alignment::Left, small));
                const double expected = large.width * static_cast<double>(size) / reference;
                EXPECT_NEAR(small.width, expected, 2.0) << "\"" << prefix << "\" at " << size << " px";
            }
        }
    }
}

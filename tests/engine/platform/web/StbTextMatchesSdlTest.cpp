// The browser's text against the desktop's: native only, where both rasterizers exist.
#include "engine/platform/web/StbTextRasterizer.h"
#include "engine/platform/sdl/SdlTextRasterizer.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";

/// Every text of every language the game ships, at the sizes it uses: the browser's text is as
/// high as the desktop's (a pixel apart at most, where the hinter lifts an accent) and about as wide. The desktop's widths come from FreeType's auto-hinter,
/// which moves glyph advances by up to a pixel at small sizes; stb_truetype has no hinter, so a
/// width may differ by that much per few glyphs, never more than a tenth.
TEST(StbTextRasterizerTest, SizesMatchTheDesktopsForEveryShippedText) {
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
            const bool wide = std::abs(a.width - b.width) > 2 + a.width / 10;
            // A hinted accent can rise a pixel above the unhinted one.
            if (wide || std::abs(a.height - b.height) > 1) {
                if (++differ < 30) {
                    ADD_FAILURE() << "\"" << text << "\" at " << size << " px: desktop " << a.width << "x" << a.height
                                  << ", browser " << b.width << "x" << b.height;
                }
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << compared;
}

} // namespace

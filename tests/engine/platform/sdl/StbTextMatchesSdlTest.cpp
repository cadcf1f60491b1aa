// The browser's text against the desktop's: native only, where both rasterizers exist. Text
// layout measures a string by rasterizing it, so a text that is a pixel wider in one would wrap
// elsewhere: sizes must be the same to the pixel.
#include "engine/platform/sdl/SdlTextRasterizer.h"
#include "engine/render/StbTextRasterizer.h"

#include "engine/app/Director.h"
#include "engine/ui/RichText.h"
#include "engine/ui/RichTextParser.h"
#include "engine/ui/TextMeasure.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string font = std::string(PYRELITH_ASSET_ROOT) + "/fonts/Roboto/Roboto-Regular.ttf";

/// The point sizes the game's text is set in (the widgets' constants and the string tables' rich
/// text) and content scale factors of phones and desktops.
const std::vector<float> pointSizes = {18, 20, 22, 24, 26, 30};
const std::vector<float> scaleFactors = {0.5f, 1.0f, 4.0f / 3.0f, 2.0f};

struct Texts {
    /// Plain strings, and the pieces of text of the rich ones.
    std::vector<std::string> plain;
    std::vector<std::string> rich;
};

/// Every string of every language the game ships, and a few that try the edges: marks and
/// ligature candidates, blank lines, spaces alone, a line that ends in a break.
const Texts& shippedTexts() {
    static const Texts texts = [] {
        Texts t;
        t.plain = {"Pyrelith",
                   "A",
                   " ",
                   "   ",
                   "Hello, world!",
                   "1234567890",
                   "Tap to start\nnow",
                   "Ünïcödé çà",
                   "ffi fl WAVE Tå",
                   "x\n\nx",
                   "ends in a break\n",
                   "\n",
                   "Ýÿ ÅÉÑ — “quoted” …",
                   "AVAWATAY Tä",
                   "1–2 —"};
        std::set<std::string> seen(t.plain.begin(), t.plain.end());
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(PYRELITH_ASSET_ROOT) + "/strings")) {
            std::ifstream in(entry.path());
            std::stringstream all;
            all << in.rdbuf();
            rapidjson::Document doc;
            doc.Parse(all.str().c_str());
            EXPECT_TRUE(doc.IsObject()) << entry.path();
            if (!doc.IsObject()) {
                continue;
            }
            for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
                if (!it->value.IsString()) {
                    continue;
                }
                const std::string value = it->value.GetString();
                if (value.empty()) {
                    continue;
                }
                if (value[0] != '<') {
                    if (seen.insert(value).second) {
                        t.plain.push_back(value);
                    }
                    continue;
                }
                t.rich.push_back(value);
                std::vector<engine::ui::RichTextElement> elements;
                EXPECT_TRUE(engine::ui::RichTextParser::parse(value, {}, elements)) << value;
                for (const auto& element : elements) {
                    if (!element.lineBreak && !element.text.empty() && seen.insert(element.text).second) {
                        t.plain.push_back(element.text);
                    }
                }
            }
        }
        return t;
    }();
    return texts;
}

std::set<int> pixelSizes() {
    std::set<int> sizes;
    for (const float factor : scaleFactors) {
        for (const float size : pointSizes) {
            sizes.insert(static_cast<int>(std::lround(size * factor)));
        }
    }
    return sizes;
}

/// What stb_truetype's unhinted outlines cannot give: FreeType's auto-hinter hints the tilde and
/// the ring above a capital as stems of their own and may lift them a pixel or two higher than
/// the rounding of the outline, and it hints the missing-glyph box (glyph 0, which a text's only
/// line ends with when the text ends in '\n') across as well. Widths decide line breaks; these
/// heights only decide how tall such a line's texture is.
bool heightMayDiffer(const std::string& text) {
    return text.find("Õ") != std::string::npos || text.find("Å") != std::string::npos;
}

bool widthMayDiffer(const std::string& text) {
    return text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(StbTextMatchesSdlTest, EveryShippedTextHasTheDesktopsSizeInPixels) {
    const Texts& texts = shippedTexts();
    ASSERT_GT(texts.plain.size(), 100u);
    engine::StbTextRasterizer stb;
    engine::SdlTextRasterizer sdl;
    int compared = 0;
    int differ = 0;
    int allowed = 0;
    for (const int size : pixelSizes()) {
        for (const std::string& text : texts.plain) {
            engine::TextRasterizer::Image desktop, browser;
            ASSERT_TRUE(sdl.render(font, size, text, engine::TextRasterizer::Alignment::Left, desktop))
                << text;
            ASSERT_TRUE(stb.render(font, size, text, engine::TextRasterizer::Alignment::Left, browser))
                << text;
            ++compared;
            const bool width = desktop.width == browser.width;
            const bool height = desktop.height == browser.height;
            if (width && height) {
                continue;
            }
            if ((width || widthMayDiffer(text)) && (height || heightMayDiffer(text)) &&
                std::abs(desktop.width - browser.width) <= 1 &&
                std::abs(desktop.height - browser.height) <= 2) {
                ++allowed;
                continue;
            }
            if (++differ <= 20) {
                ADD_FAILURE() << "\"" << text << "\" at " << size << " px: desktop " << desktop.width << "x"
                              << desktop.height << ", browser " << browser.width << "x" << browser.height;
            }
        }
    }
    EXPECT_EQ(differ, 0) << "texts of a different size, of " << compared;
    // The allowances stay the rare exceptions they are.
    EXPECT_LT(allowed, compared / 500) << "texts of a different size where the hinter moves what stb cannot";
}

/// Both rasterizers in turn behind the text widgets.
class Rasterizers {
public:
    ~Rasterizers() {
        engine::TextRasterizer::setInstance(previous);
        engine::Director::getInstance()->setContentScaleFactor(factor);
    }
    engine::TextRasterizer* previous = engine::TextRasterizer::getInstance();
    float factor = engine::Director::getInstance()->getContentScaleFactor();
    engine::StbTextRasterizer stb;
    engine::SdlTextRasterizer sdl;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += "[" + line + "]";
    }
    return out;
}

/// One content scale factor per test, so that they run side by side.
class StbTextWrapsAsSdlTest : public testing::TestWithParam<float> {};

TEST_P(StbTextWrapsAsSdlTest, EveryShippedTextWrapsIntoTheDesktopsLines) {
    const Texts& texts = shippedTexts();
    const float factor = GetParam();
    testsupport::EngineHarness harness;
    Rasterizers both;
    int compared = 0;
    int differ = 0;
    int broken = 0;
    auto compare = [&](const std::string& what, const std::vector<std::string>& desktop,
                       const std::vector<std::string>& browser) {
        ++compared;
        broken += desktop.size() > 1;
        if (desktop != browser && ++differ <= 20) {
            ADD_FAILURE() << what << ": desktop " << joined(desktop) << ", browser " << joined(browser);
        }
    };
    engine::Director::getInstance()->setContentScaleFactor(factor);
    // Plain text in the sizes of the text widgets (notice, toast and buttons, dialog body and
    // title), at a button's width and a dialog's.
    for (const float size : {20.0f, 22.0f, 24.0f, 30.0f}) {
        for (const float width : {150.0f, 380.0f}) {
            for (const std::string& text : texts.plain) {
                std::vector<std::string> lines[2];
                for (int k = 0; k < 2; ++k) {
                    engine::TextRasterizer::setInstance(
                        k == 0 ? static_cast<engine::TextRasterizer*>(&both.sdl) : &both.stb);
                    lines[k] = engine::ui::TextMeasure::wrap(engine::ui::TextMeasure::defaultFontFile, size,
                                                             text, width);
                }
                compare("\"" + text + "\" at " + std::to_string(size) + " pt x" + std::to_string(factor) +
                            " in " + std::to_string(width),
                        lines[0], lines[1]);
            }
        }
    }
    // Rich text as the panels and the privacy page lay it out.
    for (const float width : {300.0f, 420.0f, 520.0f}) {
        for (const std::string& xml : texts.rich) {
            std::vector<std::string> lines[2];
            for (int k = 0; k < 2; ++k) {
                engine::TextRasterizer::setInstance(k == 0 ? static_cast<engine::TextRasterizer*>(&both.sdl)
                                                           : &both.stb);
                engine::ui::RichText* rich = engine::ui::RichText::createWithXML(xml);
                ASSERT_NE(rich, nullptr);
                rich->setWrapWidth(width);
                lines[k] = rich->getLines();
            }
            compare(xml.substr(0, 60) + "... x" + std::to_string(factor) + " in " + std::to_string(width),
                    lines[0], lines[1]);
        }
    }
    EXPECT_EQ(differ, 0) << "texts wrapped differently, of " << compared;
    // Most of them wrap at all: the widths are those of lines of a few words.
    EXPECT_GT(broken, compared / 4);
}

INSTANTIATE_TEST_SUITE_P(ContentScaleFactors, StbTextWrapsAsSdlTest, testing::ValuesIn(scaleFactors));

} // namespace

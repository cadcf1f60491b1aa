/*
 * Checks how marked-up text turns into styled elements and then into wrapped lines. The parser
 * tests pass a string and the style from defaults() to parse, then look at the elements it fills
 * in and at its result, which is false when the text had to be shown plain. The layout tests need
 * a scene run by the harness: they create a widget, give it a fixed size and compare its lines
 * with the words put in or with widths from TextMeasure. Apart from forced breaks and very short
 * texts, they avoid expecting exact lines, as those depend on the font's metrics.
 */
#include "engine/ui/RichText.h"
#include "engine/ui/RichTextParser.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

#include "engine/base/ErrorLog.h"
#include "engine/render/LabelTTF.h"

#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Color3B;
using engine::ui::RichText;
using engine::ui::RichTextElement;
using engine::ui::RichTextParser;
using engine::ui::RichTextStyle;
using engine::ui::TextMeasure;

// The size of 20 differs from the 30 and 40 used in the markup, so a test can tell an inherited
// size from one set by a tag. Bold, italic and underline keep their initial values, which the
// tests expect to be off.
RichTextStyle defaults() {
    RichTextStyle style;
    style.face = TextMeasure::defaultFontFile;
    style.size = 20;
    return style;
}

TEST(RichTextParserTest, ReadsTheDialect) {
    std::vector<RichTextElement> out;
    ASSERT_TRUE(RichTextParser::parse(
        "Hi <b>bold <i>both</i></b><br/><font face=\"roboto\" size=\"30\" color=\"#FF8000\"><u>big</u></font>"
        " &amp; done",
        defaults(), out));
    // The six elements are "Hi ", "bold ", "both", the line break, "big" and " & done": a new one
    // starts wherever the style changes, and the break is an element of its own.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].text, "Hi ");
    EXPECT_FALSE(out[0].style.bold);
    EXPECT_EQ(out[1].text, "bold ");
    EXPECT_TRUE(out[1].style.bold);
    EXPECT_FALSE(out[1].style.italic);
    EXPECT_EQ(out[2].text, "both");
    // Nested tags add up: the italic text inside the bold tag carries both styles.
    EXPECT_TRUE(out[2].style.bold && out[2].style.italic);
    EXPECT_TRUE(out[3].lineBreak);
    EXPECT_EQ(out[4].text, "big");
    EXPECT_TRUE(out[4].style.underline);
    EXPECT_EQ(out[4].style.size, 30.0f);
    EXPECT_EQ(out[4].style.face, "roboto");
    // Each pair of hex digits is one channel: FF is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(out[4].style.color, (Color3B{255, 128, 0}));
    // The entity is decoded, the space after the closing tag survives, and the size falls back
    // from 30 to the default 20.
    EXPECT_EQ(out[5].text, " & done");
    EXPECT_EQ(out[5].style.size, 20.0f);
}

TEST(RichTextParserTest, UnreadableAttributesKeepTheEnclosingStyle) {
    std::vector<RichTextElement> out;
    // Each attribute of the inner tag is unusable: a word for a size, a colour name and an empty
    // face. Size and colour therefore come from the outer tag, and the face from the defaults, as
    // the outer tag sets none.
    ASSERT_TRUE(RichTextParser::parse(
        "<font size=\"40\" color=\"#00FF00\"><font size=\"big\" color=\"green\" face=\"\">x</font></font>",
        defaults(), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].style.size, 40.0f);
    EXPECT_EQ(out[0].style.color, (Color3B{0, 255, 0}));
    EXPECT_EQ(out[0].style.face, TextMeasure::defaultFontFile);
}

// The reader walks the tags down the stack: markup nested past 64 tags shows as its plain text.
TEST(RichTextParserTest, MarkupNestedTooDeepShowsItsTextPlain) {
    // 64 is the deepest nesting accepted and 65 the first refused. At 100000 the string is 700,001
    // characters long, which shows that the limit also holds for extreme input.
    for (const int depth : {64, 65, 100000}) {
        std::string xml;
        for (int i = 0; i < depth; ++i) {
            xml += "<b>";
        }
        xml += "x";
        for (int i = 0; i < depth; ++i) {
            xml += "</b>";
        }
        std::vector<RichTextElement> out;
        // The result and the bold style change together at the limit, while the text stays a
        // single "x" on both sides of it.
        EXPECT_EQ(RichTextParser::parse(xml, defaults(), out), depth <= 64) << depth;
        ASSERT_EQ(out.size(), 1u) << depth;
        EXPECT_EQ(out[0].text, "x");
        EXPECT_EQ(out[0].style.bold, depth <= 64) << depth;
    }
}

TEST(RichTextParserTest, MalformedXmlShowsItsTextPlain) {
    struct Case {
        const char* xml;
        const char* text;
    };
    // In plain form a tag runs from "<" to the next ">". So "a < b" loses all after "a ", the
    // unclosed quote does not hide the ">" that ends its tag, and "<<<>>>" leaves ">>". Entities
    // are still decoded, and the "<" from "&lt;" does not start a tag.
    const Case cases[] = {{"<b>unclosed", "unclosed"},
                          {"a < b", "a "},
                          {"</b>stray", "stray"},
                          {"<font size=\"3>x</font>", "x"},
                          {"Tom &amp; Jerry <i>&lt;3", "Tom & Jerry <3"},
                          {"<<<>>>", ">>"}};
    for (const Case& c : cases) {
        std::vector<RichTextElement> out;
        EXPECT_FALSE(RichTextParser::parse(c.xml, defaults(), out)) << c.xml;
        std::string text;
        // The pieces are joined before comparing, so the test does not depend on how many elements
        // the plain text is split into.
        for (const auto& e : out) {
            EXPECT_FALSE(e.style.bold || e.style.italic || e.style.underline) << c.xml;
            text += e.text;
        }
        EXPECT_EQ(text, c.text) << c.xml;
    }
}

class RichTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { harness.run(engine::Scene::create()); }
    testsupport::EngineHarness harness;
};

TEST_F(RichTextLayoutTest, FixedSizeWrapsAtItsWidth) {
    const std::string words = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    RichText* text = RichText::createWithXML("<font size=\"24\">" + words + "</font>");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getLines().size(), 1u);
    const float oneLine = text->getContentSize().width;
    // Text wider than 300 on one line cannot fit the width of 200 set below, so wrapping is really
    // put to the test.
    ASSERT_GT(oneLine, 300.0f) << "the bundled font must measure text";

    // Until this is turned off the widget sizes itself to its text and keeps it on one line;
    // afterwards the width set next is where lines wrap.
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize({200, 400});
    const std::vector<std::string> lines = text->getLines();
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const std::string& line : lines) {
        // The size given here must match the one in the markup, or the measured widths would mean
        // nothing.
        EXPECT_LE(TextMeasure::measure(TextMeasure::defaultFontFile, 24, line).width, 200.0f) << line;
        EXPECT_NE(line.front(), ' ') << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    // Joining with one space restores the text only if each wrap dropped just the space it broke
    // at and lost no word.
    EXPECT_EQ(joined, words);
    EXPECT_EQ(text->getContentSize().width, 200.0f);
    // The height also stays as set and is not fitted to the lines.
    EXPECT_EQ(text->getContentSize().height, 400.0f);
}

TEST_F(RichTextLayoutTest, BreaksAndLongWords) {
    RichText* text = RichText::createWithXML("one<br/>two<br/><br/>" + std::string(60, 'W'));
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize({150, 300});
    const std::vector<std::string> lines = text->getLines();
    // Three lines come before the long word, and the word itself must take at least two.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    // Two breaks in a row leave an empty line between them.
    EXPECT_EQ(lines[2], "");
    std::string rest;
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_LE(TextMeasure::measure(TextMeasure::defaultFontFile, 24, lines[i]).width, 150.0f);
        rest += lines[i];
    }
    // A word too wide for the line is cut inside, and the pieces must join up again with no
    // character lost or added.
    EXPECT_EQ(rest, std::string(60, 'W'));
}

namespace {
// Splits at spaces only and skips runs of them, so no empty word comes out: " ab  c" gives "ab"
// from 1 to 3 and "c" from 5 to 6. Bytes are copied unread, so accented letters stay whole.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
        // After the last word find returns npos; min turns that into the text's length, which also
        // ends the loop on the next search.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}
} // namespace

TEST_F(RichTextLayoutTest, WordsBreakOnlyBetweenEachOtherInEveryLanguage) {
    // Words with a change of style inside them, the longest words of each language's texts, and
    // accented letters (two bytes each); every one fits the narrowest line alone.
    struct Case {
        const char* language;
        const char* xml;
    };
    const Case cases[] = {
        {"en", "Our <b>advert</b>ising partners use your device's <i>advert</i>ising ID"},
        {"fr", "Nos partenaires <b>publici</b>taires utilisent l'identifiant <i>publicitaire</i> personnalisé"},
        {"de", "Unsere <b>Werbe</b>partner können die <u>Werbe</u>-ID deines Geräts nutzen"},
        {"es", "Nuestros socios <b>publici</b>tarios pueden usar el identificador de publicidad"},
        {"it", "I nostri partner <i>pubblici</i>tari possono usare l'identificativo pubblicitario"},
        {"pt", "Os nossos parceiros <b>publici</b>tários podem usar o identificador de publicidade"},
    };
    for (const Case& c : cases) {
        RichText* text = RichText::createWithXML("<font size=\"18\">" + std::string(c.xml) + "</font>");
        ASSERT_NE(text, nullptr) << c.language;
        const std::vector<std::string> lines = text->getLines();
        ASSERT_EQ(lines.size(), 1u) << c.language;
        // The reference words are taken while the text is still on one line. The tags are gone by
        // then, so "<b>advert</b>ising" counts as the single word "advertising".
        const std::vector<std::string> words = wordsOf(lines[0]);
        text->ignoreContentAdaptWithSize(false);
        // Every width from a little over the longest word to the whole text puts a line end at
        // each position in turn.
        for (float width = 150.0f; width <= 460.0f; width += 7.0f) {
            SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(width));
            // The loop tries 45 widths, from 150 to 458 in steps of 7, on the same widget, so each
            // change of size must lay the text out afresh.
            text->setContentSize({width, 600});
            std::vector<std::string> laidOut;
            for (const std::string& line : text->getLines()) {
                // The test for an empty line comes first, because front() must not be called on an
                // empty string.
                EXPECT_FALSE(line.empty() || line.front() == ' ') << "\"" << line << "\"";
                for (const std::string& w : wordsOf(line)) {
                    laidOut.push_back(w);
                }
            }
            // Comparing words rather than lines leaves the breaks free: a word cut at a style
            // change would show up as two entries, a lost one as a gap.
            EXPECT_EQ(laidOut, words);
        }
    }
}

TEST_F(RichTextLayoutTest, MalformedMarkupStillShowsText) {
    // Neither tag is closed, so this is not valid XML. The plain text must still appear, and the
    // break leaves no second line.
    RichText* text = RichText::createWithXML("<b>Sure?<br>");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->isWellFormed());
    // The report is looked up by the markup itself, so the log has to contain the offending
    // string.
    EXPECT_TRUE(engine::ErrorLog::wasReported("<b>Sure?<br>"));
    EXPECT_EQ(text->getLines(), std::vector<std::string>{"Sure?"});
}

TEST_F(RichTextLayoutTest, TextTakesFontFilesAndSystemFontNames) {
    struct Case {
        const char* font;
        const char* file;
    };
    // A short name is accepted in either case, a path is kept as it is, and an unknown name falls
    // back to Roboto and is reported.
    const Case cases[] = {{"roboto", "fonts/Roboto/Roboto-Regular.ttf"},
                          {"Roboto", "fonts/Roboto/Roboto-Regular.ttf"},
                          {"fonts/Roboto/Roboto-Regular.ttf", "fonts/Roboto/Roboto-Regular.ttf"},
                          {"comic-sans", "fonts/Roboto/Roboto-Regular.ttf"}};
    for (const Case& c : cases) {
        engine::ui::Text* text = engine::ui::Text::create("Hello", c.font, 22);
        ASSERT_NE(text, nullptr) << c.font;
        EXPECT_EQ(text->getFontFile(), c.file) << c.font;
        EXPECT_GT(text->getContentSize().width, 20.0f) << c.font;
    }
    EXPECT_TRUE(engine::ErrorLog::wasReported("comic-sans"));
}

TEST_F(RichTextLayoutTest, TextAreaWrapsAndAlignsTheLabel) {
    engine::ui::Text* text = engine::ui::Text::create("one two three four five six seven", "roboto", 22);
    const float natural = text->getContentSize().width;
    // Half the natural width forces at least one break, whatever the font's metrics are.
    text->setTextAreaSize({natural * 0.5f, 200});
    text->setTextHorizontalAlignment(engine::ui::Text::HAlign::Center);
    // The last check counts y upwards from the area's bottom: the label's y plus its height must
    // come to 200, the area's height.
    text->setTextVerticalAlignment(engine::ui::Text::VAlign::Top);
    EXPECT_EQ(text->getContentSize(), (engine::Size{natural * 0.5f, 200}));
    engine::LabelTTF* label = text->getLabel();
    ASSERT_NE(label, nullptr);
    // The wrapped text reaches the label with its breaks written in as newline characters.
    EXPECT_NE(label->getString().find('\n'), std::string::npos);
    EXPECT_LE(label->getContentSize().width, natural * 0.5f + 0.5f);
    // Top alignment: the label's top edge is the area's top edge.
    EXPECT_NEAR(label->getPositionY() + label->getContentSize().height, 200.0f, 0.01f);
}

} // namespace

/*
 * Checks how web addresses, HTML pages and toasts are handled, from text conversion up to what is
 * laid out in a scene. HTML goes through two stages: a converter turns it into simpler rich-text
 * markup, and a parser turns that into styled runs and line breaks, so the conversion tests judge
 * the result after parsing. The fixture replaces the platform services with a recorder, so no
 * browser opens and the tests can see which addresses got that far. Local pages are read from a
 * temporary asset folder, and toasts are found through the running scene.
 */
#include "engine/ui/WebView.h"
#include "engine/ui/HtmlText.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "engine/ui/RichTextParser.h"
#include "engine/ui/Toast.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/SystemServices.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::ui::HtmlText;

struct RecordingSystem : engine::SystemServices {
    bool openURL(const std::string& url) override {
        // Recorded before the address is judged, so a refused address would show up here too if a
        // view passed it on.
        opened.push_back(url);
        return isWebAddress(url);
    }
    bool setClipboardText(const std::string& text) override {
        clipboard = text;
        return true;
    }
    std::string getClipboardText() override { return clipboard; }
    std::vector<std::string> opened;
    std::string clipboard;
};

TEST(SystemServicesTest, OnlyWebAddressesPass) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The scheme may be in either case, but it must be http or https, a host must follow the
    // slashes, and a space or line break anywhere spoils the address.
    const Case cases[] = {{"https://example.org/privacy", true},
                          {"HTTP://example.org", true},
                          {"javascript:alert(1)", false},
                          {"file:///etc/passwd", false},
                          {"https://", false},
                          {"https:///x", false},
                          {"https://a.org/x y", false},
                          {"https://a.org/\n--x", false},
                          {"ftp://example.org", false},
                          {"example.org", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(engine::SystemServices::isWebAddress(c.url), c.ok) << c.url;
    }
}

TEST(HtmlTextTest, KeepsStylesAndBreaksDropsTheRest) {
    // The script holds a '<b>' inside a string, which must vanish with the script instead of
    // opening a bold run. The title and style texts must go as well.
    const std::string html =
        "<html><head><title>T</title><style>p{}</style></head><body>"
        "<h1>Privacy</h1><p>We keep <strong>no</strong> data &amp; <em>no</em>"
        " ads.</p><script>var a = '<b>';</script><p>Bye&nbsp;now &copy;</p></body></html>";
    const std::string rich = HtmlText::toRichText(html);
    std::vector<engine::ui::RichTextElement> out;
    engine::ui::RichTextStyle style;
    ASSERT_TRUE(engine::ui::RichTextParser::parse(rich, style, out)) << rich;
    std::string text;
    for (const auto& e : out) {
        // Line breaks are elements of their own; writing them as "|" lets one string show both the
        // text and where the lines end.
        text += e.lineBreak ? std::string("|") : e.text;
    }
    EXPECT_EQ(text, "Privacy|We keep no data & no ads.|Bye now \xC2\xA9");
    EXPECT_TRUE(out[0].style.bold);
}

TEST(HtmlTextTest, AHeadingAfterTextStandsBelowAnEmptyLine) {
    struct Case {
        const char* html;
        const char* lines;
    };
    // A double "|" is the empty line. It appears only before a heading that has text above it: a
    // heading at the start gets none, and an empty heading leaves no trace, not even a break.
    const Case cases[] = {
        {"<h1>A</h1><p>b</p><h2>C</h2><p>d</p>", "A|b||C|d"},
        {"<p>a</p><p>b</p>", "a|b"},
        {"text<h3>Head</h3>more", "text||Head|more"},
        {"<p>a<br>b</p><h2>C</h2>", "a|b||C"},
        {"<h2>Only</h2>", "Only"},
        {"<p>a</p><h2></h2>", "a"},
    };
    for (const Case& c : cases) {
        const std::string rich = HtmlText::toRichText(c.html);
        std::vector<engine::ui::RichTextElement> out;
        ASSERT_TRUE(engine::ui::RichTextParser::parse(rich, {}, out)) << rich;
        std::string text;
        for (const auto& e : out) {
            text += e.lineBreak ? std::string("|") : e.text;
        }
        EXPECT_EQ(text, c.lines) << c.html << " -> " << rich;
    }
}

TEST(HtmlTextTest, UnbalancedPagesStillGiveWellFormedText) {
    // Covers overlapping tags, closing tags never opened, bare "<" and "&", a tag cut off by the
    // end of the page, and character references to NUL and to a number beyond Unicode's last code
    // point, 0x10FFFF.
    const char* pages[] = {"<b>open <i>both</b> after</i> end", "</p></b>x<u>", "a < b > c & d", "<p",
                           "&#x41;&#0;&#99999999;"};
    for (const char* page : pages) {
        std::vector<engine::ui::RichTextElement> out;
        EXPECT_TRUE(engine::ui::RichTextParser::parse(HtmlText::toRichText(page), {}, out))
            << page << " -> " << HtmlText::toRichText(page);
    }
}

// A page nesting a style thousands deep (the rich-text reader refuses markup past 64 tags) becomes
// markup no deeper than its styles, with the same text in the same styles.
TEST(HtmlTextTest, DeeplyRepeatedStylesStayOneTagDeep) {
    // Opens 15000 tags for only two different styles, since b and strong both mean bold.
    std::string page;
    for (int i = 0; i < 5000; ++i) {
        page += "<b><strong><i>";
    }
    page += "deep";
    for (int i = 0; i < 5000; ++i) {
        page += "</i></strong></b>";
    }
    page += " plain";
    const std::string rich = HtmlText::toRichText(page);
    EXPECT_EQ(rich, "<b><i>deep</i></b> plain");
    std::vector<engine::ui::RichTextElement> out;
    ASSERT_TRUE(engine::ui::RichTextParser::parse(rich, {}, out)) << rich;
    // Exactly two runs: the styles must end with the last closing tag and not leak into " plain".
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].style.bold && out[0].style.italic);
    EXPECT_FALSE(out[1].style.bold || out[1].style.italic);
}

// The XML reader stops at a NUL byte, so such a page falls back to its plain text: no crash.
TEST(HtmlTextTest, APageWithANulByteShowsAsPlainText) {
    // The length is given because a constructor taking only the literal would stop at the NUL and
    // keep 4 of the 12 bytes.
    const std::string page("<b>a\0b</b> c", 12);
    std::vector<engine::ui::RichTextElement> out;
    // A false result does not mean empty output: the parser reports the failure and still fills
    // `out` with unstyled text, which callers can show.
    EXPECT_FALSE(engine::ui::RichTextParser::parse(HtmlText::toRichText(page), {}, out));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].text.substr(0, 1), "a");
    EXPECT_FALSE(out[0].style.bold);
}

TEST(HtmlTextTest, AnyMarkupSoupBecomesWellFormedRichText) {
    // Random soups of the characters that matter to the converter, from a fixed seed.
    const std::string alphabet = "<>/&;#!-bpiu hxstrongemscript=\"'\n1";
    uint32_t state = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each platform and a
        // failing page can be reproduced. The low bits of such a generator repeat after short
        // cycles, so they are shifted away.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 500; ++round) {
        std::string page;
        // Lengths run from 0 to 59, so an empty page can come up as well.
        const uint32_t length = next() % 60;
        for (uint32_t i = 0; i < length; ++i) {
            page += alphabet[next() % alphabet.size()];
        }
        std::vector<engine::ui::RichTextElement> out;
        const std::string rich = HtmlText::toRichText(page);
        EXPECT_TRUE(engine::ui::RichTextParser::parse(rich, {}, out)) << page << " -> " << rich;
    }
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SystemServices::setInstance(&system);
        harness.run(engine::Scene::create());
    }
    // The services keep a plain pointer to a member of this fixture, so it has to be cleared
    // before the fixture is destroyed.
    void TearDown() override { engine::SystemServices::setInstance(nullptr); }
    testsupport::EngineHarness harness;
    RecordingSystem system;
};

TEST_F(WebViewTest, WebAddressesGoToTheBrowserOthersAreRefused) {
    auto* view = engine::ui::WebView::create({540, 800});
    EXPECT_TRUE(view->loadURL("https://tobrin.example/privacy"));
    EXPECT_FALSE(view->loadURL("javascript:alert(1)"));
    EXPECT_FALSE(view->loadURL("file:///etc/passwd"));
    EXPECT_FALSE(view->loadURL("/etc/passwd.html"));
    EXPECT_FALSE(view->loadURL("../secret.html"));
    // One entry proves that the view turned the other addresses down itself, without asking the
    // system. Absolute paths and paths climbing out with ".." are refused like foreign schemes,
    // even when they end in .html.
    EXPECT_EQ(system.opened, std::vector<std::string>{"https://tobrin.example/privacy"});
}

TEST_F(WebViewTest, LocalPageShowsItsTextWrappedToTheView) {
    // The page is written at run time, so the asset root has to be a folder the test may write to.
    const std::string root = harness.writablePath() + "/assets";
    std::filesystem::create_directories(root + "/fonts/Roboto");
    // The page's text is measured with the bundled font, so the folder needs it too.
    std::filesystem::copy_file(testsupport::EngineHarness::buildAssetRoot() +
                                   "/fonts/Roboto/Roboto-Regular.ttf",
                               root + "/fonts/Roboto/Roboto-Regular.ttf");
    {
        // The inner block closes the stream, which flushes the page to disk before the view reads
        // it.
        std::ofstream page(root + "/privacy.html");
        page << "<html><body><h2>Your data</h2><p>" << std::string(40, 'x')
             << " words words words words words "
             << "words words words words words words words</p>";
        for (int i = 0; i < 12; ++i) {
            page << "<p>Paragraph " << i << "</p>";
        }
        page << "</body></html>";
    }
    engine::FileUtils::getInstance()->setAssetRoot(root);
    auto* view = engine::ui::WebView::create({300, 200});
    ASSERT_TRUE(view->loadURL("privacy.html"));
    ASSERT_NE(view->getPage(), nullptr);
    const std::vector<std::string> lines = view->getPage()->getLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Your data");
    EXPECT_LE(view->getPage()->getContentSize().width, 300.0f - 2 * engine::ui::WebView::defaultMargin);
    // A wider margin lays the page shown out again, narrower and inset on every side.
    const size_t narrowLines = lines.size();
    view->setPageMargin(40.0f);
    ASSERT_NE(view->getPage(), nullptr);
    // 300 - 2 * 40 = 220 points are left for the text.
    EXPECT_LE(view->getPage()->getContentSize().width, 220.0f);
    EXPECT_GT(view->getPage()->getLines().size(), narrowLines);
    EXPECT_EQ(view->getPage()->getPosition(), (engine::Vec2{40.0f, 40.0f}));
    // The scrolled height includes the margin above and below the page: 2 * 40 = 80.
    EXPECT_EQ(view->getContainer()->getContentSize().height, view->getPage()->getContentSize().height + 80.0f);
    // Loading a local page must not reach the browser.
    EXPECT_TRUE(system.opened.empty());
    // Only whole lines inside the 200-point view show; dragging brings the others in.
    auto shown = [&] {
        int count = 0;
        for (engine::Node* run : view->getPage()->getChildren()) {
            count += run->isVisible();
        }
        return count;
    };
    const int before = shown();
    const int total = static_cast<int>(view->getPage()->getChildrenCount());
    EXPECT_GT(before, 0);
    EXPECT_LT(before, total);
    EXPECT_TRUE(view->getPage()->getChildren().front()->isVisible());
    // The largest offset is the end of the page, so the first run must now be hidden and the last
    // one visible.
    view->setContentOffset(view->getMaxOffset());
    EXPECT_FALSE(view->getPage()->getChildren().front()->isVisible());
    EXPECT_TRUE(view->getPage()->getChildren().back()->isVisible());
    EXPECT_FALSE(view->loadFile("missing.html"));
}

TEST_F(WebViewTest, ToastsShowOneAtATimeAndFade) {
    EXPECT_TRUE(engine::ui::Toast::show("first"));
    // A second toast takes the place of the first at once; it does not wait in a queue.
    EXPECT_TRUE(engine::ui::Toast::show("second"));
    harness.stepFrames(1);
    EXPECT_EQ(engine::ui::Toast::currentText(), "second");
    EXPECT_EQ(testsupport::EngineHarness::findAllByName(engine::ui::Toast::nodeName).size(), 1u);
    harness.stepSeconds(2.2);
    ASSERT_NE(engine::ui::Toast::current(), nullptr);
    // At about 2.2 s the toast is still in the scene but already partly transparent; half a second
    // later it must be gone.
    EXPECT_LT(engine::ui::Toast::current()->getOpacity(), 255);
    harness.stepSeconds(0.5);
    EXPECT_EQ(engine::ui::Toast::current(), nullptr);
    EXPECT_FALSE(engine::ui::Toast::show(""));
}

TEST_F(WebViewTest, AToastStandsOnTheSceneNamedPlaceAndWithinItsWidth) {
    const std::string longText = "a message long enough to need more than one line in a narrow place";
    engine::Scene* scene = testsupport::EngineHarness::runningScene();
    ASSERT_NE(scene, nullptr);
    // Without a place: centred near the bottom.
    ASSERT_TRUE(engine::ui::Toast::show(longText));
    // Kept as the yardstick for the cases below: this is the size the text takes when no place
    // limits it. The expected centre is (540 / 2, 960 * 0.15) = (270, 144).
    const engine::Rect free = engine::ui::Toast::current()->getWorldBoundingBox();
    EXPECT_NEAR(free.getMidX(), 270.0f, 0.5f);
    EXPECT_NEAR(free.getMidY(), 960.0f * 0.15f, 0.5f);

    struct Case {
        engine::Size size;
        engine::Vec2 position;
    };
    // A place without a size is only a point to centre on and sets no width limit. The second one
    // reaches from x = 40 to 260 and is centred at (150, 845).
    for (const Case& c : {Case{{0, 0}, {200, 700}}, Case{{220, 90}, {40, 800}}}) {
        SCOPED_TRACE(c.size.width);
        engine::Node* place = engine::Node::create();
        place->setName(engine::ui::Toast::placeName);
        place->setContentSize(c.size);
        place->setPosition(c.position);
        scene->addChild(place);
        ASSERT_TRUE(engine::ui::Toast::show(longText));
        const engine::Rect shown = engine::ui::Toast::current()->getWorldBoundingBox();
        EXPECT_NEAR(shown.getMidX(), c.position.x + c.size.width / 2, 0.5f);
        EXPECT_NEAR(shown.getMidY(), c.position.y + c.size.height / 2, 0.5f);
        if (c.size.width > 0) {
            EXPECT_GE(shown.getMinX(), c.position.x);
            EXPECT_LE(shown.getMaxX(), c.position.x + c.size.width);
            // The limit must be met by breaking the text into more lines, so the toast grows
            // taller than the free one.
            EXPECT_GT(shown.size.height, free.size.height) << "the text wraps";
        } else {
            EXPECT_EQ(shown.size.width, free.size.width);
        }
        // Removed so that the next case finds only its own place under that name.
        place->removeFromParent();
    }
}

} // namespace

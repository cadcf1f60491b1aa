// The rich-text XML (and the HTML pages turned into it): whatever the markup, it parses to styled
// text or to its plain text, and lays out in adapting and in fixed-size widgets of any width.
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Scene.h"
#include "engine/ui/HtmlText.h"
#include "engine/ui/RichText.h"
#include "engine/ui/RichTextParser.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/EngineHarness.h"

#include <string>
#include <vector>

using engine::ui::RichText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testsupport::EngineHarness* harness = [] {
        auto* h = new testsupport::EngineHarness();
        h->run(engine::Scene::create());
        return h;
    }();
    (void)harness;
    if (size < 2) {
        return 0;
    }
    // Two leading bytes choose how the rest is shown: as markup or as an HTML page, and at what width.
    const uint8_t mode = data[0];
    const float width = static_cast<float>(data[1]) * 4.0f;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (mode & 1) {
        text = engine::ui::HtmlText::toRichText(text);
        std::vector<engine::ui::RichTextElement> elements;
        // A NUL byte ends the markup for the XML reader, so such a page shows as plain text (a
        // fallback, not a crash); the promise is checked for every other page.
        if (!engine::ui::RichTextParser::parse(text, engine::ui::RichTextStyle{}, elements) &&
            text.find('\0') == std::string::npos) {
            fuzzsupport::broken("an HTML page always becomes well-formed rich text");
        }
    }
    RichText* widget = RichText::createWithXML(text);
    if (!widget) {
        fuzzsupport::broken("any markup makes a widget");
    }
    if (mode & 2) {
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize({width, 300.0f});
    } else {
        widget->setWrapWidth(width);
    }
    size_t characters = 0;
    for (const std::string& line : widget->getLines()) {
        characters += line.size();
    }
    if (characters > text.size() * 8 + 16) {
        fuzzsupport::broken("layout never makes text out of nothing");
    }
    engine::AutoreleasePool::getInstance()->clear();
    return 0;
}

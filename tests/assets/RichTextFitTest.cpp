// The rich texts of every language, laid out by the engine's own RichText at the game's content
// scale, fit the fixed-size boxes the scenes give them: a longer translation must not run out of
// the bottom of the privacy notice or of a rating button.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>

#include "engine/app/Director.h"
#include "engine/ui/RichText.h"
#include "tests/assets/AssetFiles.h"
#include "tests/support/EngineHarness.h"

namespace {

using namespace assetcheck;

// Visible size of the game's screen with the show-all policy: the design resolution.
constexpr float W = 540.0f, H = 960.0f;

struct RichBox {
    const char* key;
    float width, height;
    /// Shown after `key` in the same box, two line breaks below it.
    const char* then = nullptr;
};

// Boxes as the scenes build them: privacy notice 0.8 W x 0.4 H, consent form 0.8 W x 0.38 H (under
// the logo, margins above and below it and at the frame's bottom), sign-out
// confirmation (the question and what a sign-out does to the progress) 0.8 W x 0.36 H (a margin
// inside its 0.4 H frame), signed-in
// popup 0.9 W x 0.4 H, rating message 0.9 W x 0.12 H, the two rating buttons' captions at 0.9 of a
// 0.4 W x 0.08 H button, and the kept cloud save's explanation 0.9 W x 0.09 H.
const RichBox boxes[] = {
    {"privacy_text", 0.8f * W, 0.4f * H},
    {"consent_text", 0.8f * W, 0.38f * H},
    {"are_you_sure", 0.8f * W, 0.36f * H, "signout_resets_progress"},
    {"signedin_message", 0.9f * W, 0.4f * H},
    {"review_message", 0.9f * W, 0.12f * H},
    {"review_yes", 0.9f * 0.4f * W, 0.9f * 0.08f * H},
    {"review_no", 0.9f * 0.4f * W, 0.9f * 0.08f * H},
    {"cloud_save_kept_message", 0.9f * W, 0.09f * H},
};

const char* const tables[] = {
    "strings/strings.json",    "strings/strings-fr.json", "strings/strings-de.json",
    "strings/strings-es.json", "strings/strings-it.json", "strings/strings-pt.json",
};

class RichTextFit : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::getInstance()->setContentScaleFactor(5.0f / 6.0f); }

    testsupport::EngineHarness harness;
};

TEST_F(RichTextFit, EveryRichTextFitsItsBoxInEveryLanguage) {
    for (const char* name : tables) {
        auto text = readFile(assetRoot() / name);
        ASSERT_TRUE(text.has_value()) << name;
        rapidjson::Document doc;
        doc.Parse(text->c_str(), text->size());
        ASSERT_TRUE(doc.IsObject()) << name;
        for (const auto& box : boxes) {
            SCOPED_TRACE(std::string(name) + " \"" + box.key + "\"");
            ASSERT_TRUE(doc.HasMember(box.key) && doc[box.key].IsString());
            std::string xml = doc[box.key].GetString();
            if (box.then) {
                ASSERT_TRUE(doc.HasMember(box.then) && doc[box.then].IsString());
                xml += std::string("<br/><br/>") + doc[box.then].GetString();
            }
            auto* rich = engine::ui::RichText::createWithXML(xml);
            ASSERT_NE(rich, nullptr);
            rich->retain();
            EXPECT_TRUE(rich->isWellFormed());
            rich->ignoreContentAdaptWithSize(false);
            rich->setContentSize(engine::Size(box.width, box.height));
            // lines are laid out from the top down; one that ends below zero is cut off
            float lowest = box.height;
            for (engine::Node* run : rich->getChildren())
                lowest = std::min(lowest, run->getPositionY());
            EXPECT_FALSE(rich->getChildren().empty()) << "nothing laid out";
            EXPECT_GE(lowest, 0.0f) << "the text needs " << box.height - lowest << " points, the box has "
                                    << box.height;
            rich->release();
        }
    }
}

} // namespace

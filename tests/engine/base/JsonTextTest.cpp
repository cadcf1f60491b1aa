/*
 * Checks that nesting is limited to 64 levels and that parsing gives either a document or a
 * readable reason. Each table text goes to the depth check alone and then to parseJson, so a text
 * that is too deep must be refused by both.
 */
#include "engine/base/JsonText.h"

#include <gtest/gtest.h>

namespace {

struct NestingCase {
    std::string text;
    bool accepted;
};

TEST(JsonText, NestingPastTheLimitIsRefusedBeforeParsing) {
    // Depth 64 exactly is still accepted; one more pair around it makes 65 and is refused.
    const std::string atLimit = std::string(64, '[') + std::string(64, ']');
    const NestingCase cases[] = {
        {"{\"a\": [1, {\"b\": 2}]}", true},
        {atLimit, true},
        {"[" + atLimit + "]", false},
        {std::string(200000, '['), false},
        {std::string(100000, '{') + "\"a\":1", false},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
        // Closing brackets beyond the opened ones do not earn depth.
        {std::string(100, ']') + std::string(64, '['), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(engine::jsonNestingWithin(c.text.data(), c.text.size()), c.accepted);
        rapidjson::Document doc;
        std::string reason;
        const bool parsed = engine::parseJson(doc, c.text, reason);
        // An accepted depth does not promise valid JSON: the last case has unbalanced brackets. So
        // the parse result is checked for refused texts alone.
        if (!c.accepted) {
            EXPECT_FALSE(parsed);
            EXPECT_NE(reason.find("nested deeper than 64"), std::string::npos) << reason;
        }
    }
}

TEST(JsonText, ParseGivesTheDocumentOrAReason) {
    rapidjson::Document doc;
    std::string reason;
    ASSERT_TRUE(engine::parseJson(doc, "{\"a\": [1, 2]}", reason));
    EXPECT_EQ(doc["a"].Size(), 2u);
    EXPECT_FALSE(engine::parseJson(doc, "{\"a\": ", reason));
    EXPECT_NE(reason.find("not JSON at offset"), std::string::npos) << reason;
}

} // namespace

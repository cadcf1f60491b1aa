/*
 * Parses small property lists and checks the typed values that come out, then checks that broken
 * documents give a none value together with an error text. Reading is forgiving, with defaults and
 * chained lookups, while parsing rejects the whole document on one fault.
 */
#include "engine/base/PlistValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::PlistValue;

// Wraps a body in the XML header and plist element, so a case shows just the part under test.
std::string doc(const std::string& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

TEST(PlistValue, ReadsEveryValueKind) {
    std::string error;
    const PlistValue root = PlistValue::parse(
        doc("<dict><key>s</key><string>{1,2}</string><key>i</key><integer>-7</integer>"
            "<key>r</key><real>0.25</real><key>t</key><true/><key>f</key><false/>"
            "<key>a</key><array><integer>1</integer><string>x</string></array>"
            "<key>d</key><data>SGk=</data><key>n</key><dict><key>k</key><string>3.5</string></dict></dict>"),
        &error);
    ASSERT_TRUE(root.isDict()) << error;
    EXPECT_EQ(root["s"].asString(), "{1,2}");
    EXPECT_EQ(root["i"].asInt(), -7);
    EXPECT_DOUBLE_EQ(root["r"].asDouble(), 0.25);
    EXPECT_TRUE(root["t"].asBool());
    // The default passed is true, so a false result proves that the stored value was read.
    EXPECT_FALSE(root["f"].asBool(true));
    ASSERT_EQ(root["a"].array().size(), 2u);
    EXPECT_EQ(root["a"].array()[1].asString(), "x");
    EXPECT_EQ(root["d"].data(), (std::vector<uint8_t>{'H', 'i'}));
    EXPECT_FLOAT_EQ(root["n"]["k"].asFloat(), 3.5f) << "numeric strings convert";
    // A missing key gives a none value that can be indexed again, so lookups chain without a check
    // at each level.
    EXPECT_TRUE(root["missing"]["deeper"].isNone());
    EXPECT_EQ(root["s"].asInt(9), 9) << "a non-numeric string falls back to the default";
}

TEST(PlistValue, MalformedDocumentsGiveNoneAndAReason) {
    // The 100 arrays are balanced and well formed, so it is their depth that must be refused.
    std::string deep;
    for (int i = 0; i < 100; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 100; ++i) {
        deep += "</array>";
    }
    const std::string cases[] = {
        "",
        "not xml at all",
        "<plist></plist>",
        "<root><dict/></root>",
        doc("<dict><key>a</key><integer>12abc</integer></dict>"),
        doc("<dict><string>value without key</string></dict>"),
        doc("<dict><key>a</key><unknown/></dict>"),
        doc("<dict><key>a</key><string>cut"),
        doc(deep),
    };
    for (const std::string& text : cases) {
        // Fresh for each case, so a reason left by an earlier one cannot satisfy the check.
        std::string error;
        const PlistValue root = PlistValue::parse(text, &error);
        EXPECT_TRUE(root.isNone()) << text.substr(0, 60);
        EXPECT_FALSE(error.empty()) << text.substr(0, 60);
    }
}

} // namespace

// The shipped text tables: every language holds exactly the fallback's keys, the fallback holds every
// key the game looks up, rich texts stay within the engine's small XML dialect, "speed" is a safe
// one-integer format, and texts drawn with the bitmap font use only its glyphs and fit their widgets.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "tests/assets/AssetFiles.h"

namespace {

using namespace assetcheck;

const char* const fallbackTable = "strings/strings.json";
// The fallback is in this list as well: comparing its keys with themselves settles nothing, but
// its values still go through the duplicate, UTF-8, markup, format and glyph checks.
const char* const tableFiles[] = {
    "strings/strings.json",    "strings/strings-fr.json", "strings/strings-de.json",
    "strings/strings-es.json", "strings/strings-it.json", "strings/strings-pt.json",
};

// Keys the scenes look up: pause and continue menus, main menu and settings, level and ship selection,
// results, privacy notice and consent, cloud save and load.
const char* const requiredKeys[] = {
    // the plugins' screens and toasts (given to them at launch)
    "share_copied", "share_failed", "review_title", "review_prompt", "leaderboard_high_scores",
    "no_score_yet", "best_ever", "best_this_week", "best_today", "achievements", "no_achievement_yet",
    "achievement_shoot_the_duck", "achievement_hit_the_shield", "achievement_hit_the_turbo",
    "achievement_machine_gun", "achievement_three_way", "achievement_bomb", "achievement_boomerang",
    "achievement_beat_the_score",
    // the practice's skip question
    "skip_practice", "skip_practice_yes", "skip_practice_no",
    "paused",
    "resume",
    "quit",
    "speed",
    "continue?",
    "tryagain",
    "not_enough_stars",
    "on",
    "off",
    "settings",
    "save_game",
    "load_game",
    "privacy_policy",
    "consent",
    "auto_save_games_on",
    "auto_save_games_off",
    "are_you_sure",
    "yes",
    "cancel",
    "signedin_message",
    "ok",
    "close",
    "connect",
    "disconnect",
    "connecting",
    "connection_error",
    "you_are_offline",
    "you_are_not_connected_please_signin_to_gp",
    "share_subject",
    "share_msg",
    "share",
    "level_select",
    "locked",
    "player_select",
    "next_level_unlocked",
    "no_extralife_score",
    "score",
    "hiscore",
    "distance",
    "review_message",
    "review_no",
    "review_yes",
    "continue",
    "privacy_text",
    "accept",
    "consent_text",
    "pa",
    "npa",
    "loading_saved_game",
    "saved_game_loaded",
    "failed_to_load_saved_game",
    "saving_game",
    "game_saved",
    "failed_to_save_game",
    "signout_resets_progress",
    "cloud_save_kept",
    "cloud_save_kept_message",
};

// Shown as rich text parsed from XML; every other text is shown as it stands.
const std::set<std::string> richKeys = {
    "privacy_text",   "consent_text", "are_you_sure", "signedin_message",
    "review_message", "review_yes",   "review_no", "signout_resets_progress", "cloud_save_kept_message",
    "save_conflict_message",
};

// One text table as read from disk. A load that stops half-way keeps the members read so far, so a
// caller that needs the whole table has to test error before it uses them.
struct Table {
    std::vector<std::pair<std::string, std::string>> members; // in file order, duplicates kept
    // Empty after a successful load.
    std::string error;

    std::map<std::string, std::string> byKey() const {
        std::map<std::string, std::string> m;
        // emplace leaves an existing entry alone, so the first of two equal keys wins: members
        // ("a", "1"), ("a", "2") give "1" for "a".
        for (const auto& [k, v] : members)
            m.emplace(k, v);
        return m;
    }
};

// Failures come back in Table::error because googletest's ASSERT macros work only in functions
// that return void; the calling test turns the text into a failure.
Table loadTable(const char* name) {
    Table t;
    auto text = readFile(assetRoot() / name);
    if (!text) {
        t.error = std::string(name) + " is missing";
        return t;
    }
    rapidjson::Document doc;
    doc.Parse(text->c_str(), text->size());
    // An array or a bare string is valid JSON too, but has no members to walk, so the object test
    // must come before MemberBegin.
    if (doc.HasParseError() || !doc.IsObject()) {
        t.error = std::string(name) + " is not a JSON object";
        return t;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        // The explicit length keeps a key or value whole even if it holds an escaped zero
        // character, which would end a plain C string early.
        std::string key(it->name.GetString(), it->name.GetStringLength());
        if (!it->value.IsString()) {
            t.error = std::string(name) + ": \"" + key + "\" is not a string";
            return t;
        }
        t.members.emplace_back(key, std::string(it->value.GetString(), it->value.GetStringLength()));
    }
    return t;
}

// Equality of the key sets is shown in two passes: each key of the table must be in the fallback,
// then each key of the fallback must have been seen in the table. The first pass walks the members
// in file order rather than the map, since the map would already have dropped duplicates.
TEST(StringTables, EveryTableHoldsExactlyTheFallbackKeys) {
    Table fallback = loadTable(fallbackTable);
    ASSERT_EQ(fallback.error, "");
    auto reference = fallback.byKey();
    for (const char* name : tableFiles) {
        SCOPED_TRACE(name);
        Table t = loadTable(name);
        ASSERT_EQ(t.error, "");
        std::set<std::string> seen;
        for (const auto& [key, value] : t.members) {
            EXPECT_TRUE(seen.insert(key).second)
                << "duplicate key \"" << key << "\" (only the first is used)";
            // Only the success of the decoding matters here; the code points are not used.
            std::vector<char32_t> cps;
            EXPECT_TRUE(decodeUtf8(value, cps)) << "\"" << key << "\" is not valid UTF-8";
            EXPECT_FALSE(value.empty()) << "\"" << key << "\" is empty";
            EXPECT_TRUE(reference.count(key)) << "extra key \"" << key << "\"";
        }
        for (const auto& [key, value] : reference)
            EXPECT_TRUE(seen.count(key)) << "missing key \"" << key << "\"";
    }
}

TEST(StringTables, FallbackHoldsEveryKeyTheGameLooksUp) {
    auto fallback = loadTable(fallbackTable).byKey();
    // A missing or unparsable fallback gives an empty map; stopping here avoids one failure for
    // each required key.
    ASSERT_FALSE(fallback.empty());
    for (const char* key : requiredKeys)
        EXPECT_TRUE(fallback.count(key)) << "missing \"" << key << "\"";

    // and whatever src/ asks for by a literal key
    const std::regex lookup(R"re(LocalizedStrings::getInstance\(\)\s*->\s*get\(\s*"([^"\\]+)")re");
    // The pattern captures a key only where it stands as a literal directly inside the get call,
    // as in LocalizedStrings::getInstance()->get("on"). A key passed through a variable is not
    // matched, so it needs an entry in requiredKeys to be covered.
    for (const auto& file : gameSources()) {
        auto text = readFile(file);
        ASSERT_TRUE(text.has_value());
        // The matches point into text, which therefore has to outlive the loop; the
        // default-constructed iterator marks the end.
        for (std::sregex_iterator it(text->begin(), text->end(), lookup), end; it != end; ++it)
            EXPECT_TRUE(fallback.count((*it)[1]))
                << relativeToSource(file) << " looks up \"" << (*it)[1] << "\"";
    }
}

/// What is wrong with one node of a rich text, or an empty string.
std::string checkRichNode(const pugi::xml_node& node) {
    // These are static because the function calls itself for each nested element, and building the
    // set and the patterns every time would be wasted work. regex_match has to cover the whole
    // value, so the patterns need no anchors.
    static const std::set<std::string> elements = {"font", "b", "i", "u", "br"};
    static const std::regex colour("#[0-9A-Fa-f]{6}");
    // One or two digits without a leading zero, so 1 to 99: "7" and "42" pass, while "0", "07" and
    // "100" do not.
    static const std::regex size("[1-9][0-9]?");
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata)
            continue;
        // pugixml drops comments and processing instructions by default but keeps CDATA sections,
        // which end up here.
        if (child.type() != pugi::node_element)
            return "only elements and text are allowed";
        std::string name = child.name();
        if (!elements.count(name))
            return "element <" + name + "> is not part of the dialect";
        for (auto attr : child.attributes()) {
            std::string a = attr.name(), v = attr.value();
            // This test sits inside the attribute loop, so a bare <b> passes and <b size="3"> does
            // not.
            if (name != "font")
                return "<" + name + "> takes no attributes";
            if (a == "face") {
                // The face is a path relative to the asset root. An empty value names the root
                // directory itself, which is no regular file, and so fails as well.
                if (!std::filesystem::is_regular_file(assetRoot() / v))
                    return "font face " + v + " is not shipped";
            } else if (a == "size") {
                if (!std::regex_match(v, size))
                    return "font size " + v + " is not a point size";
            } else if (a == "color") {
                if (!std::regex_match(v, colour))
                    return "colour " + v + " is not #RRGGBB";
            } else {
                return "<font> has no attribute " + a;
            }
        }
        // Both <br/> and <br></br> pass; text or an element inside does not.
        if (name == "br" && child.first_child())
            return "<br/> must be empty";
        // The walk goes depth first and the first complaint ends it, passed up unchanged through
        // all levels.
        if (auto inner = checkRichNode(child); !inner.empty())
            return inner;
    }
    return "";
}

/// The engine's parser knows only the four entities below; anything else after '&' is shown raw or lost.
bool onlyKnownEntities(const std::string& s) {
    // This needs the raw text, because the XML parser has already replaced the entities in the
    // nodes it builds. The search resumes one character after each ampersand, so "&amp;lt;" counts
    // as a single known entity.
    for (size_t at = s.find('&'); at != std::string::npos; at = s.find('&', at + 1)) {
        bool known = false;
        // compare cuts its range at the end of the string, so a truncated "&am" is simply unequal.
        // Numeric forms such as "&#39;" match none of the four and are refused.
        for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;"})
            known = known || s.compare(at, strlen(e), e) == 0;
        if (!known)
            return false;
    }
    return true;
}

TEST(StringTables, RichTextsUseOnlyTheEngineDialect) {
    for (const char* name : tableFiles) {
        Table t = loadTable(name);
        ASSERT_EQ(t.error, "") << name;
        for (const auto& [key, value] : t.members) {
            SCOPED_TRACE(std::string(name) + " \"" + key + "\"");
            if (!richKeys.count(key)) {
                EXPECT_EQ(value.find('<'), std::string::npos) << "markup in a text shown as it stands";
                continue;
            }
            pugi::xml_document doc;
            // The wrapper supplies the single top element XML requires, so a value may mix plain
            // text with several elements. Reported offsets include the six characters of "<root>":
            // offset 10 is index 4 of the value.
            std::string wrapped = "<root>" + value + "</root>";
            auto parsed = doc.load_string(wrapped.c_str());
            ASSERT_TRUE(parsed) << parsed.description() << " at offset " << parsed.offset;
            EXPECT_EQ(checkRichNode(doc.child("root")), "");
            EXPECT_TRUE(onlyKnownEntities(value));
            // The search stops at the first text node with something other than blanks in it; a
            // value made only of <br/> and spaces has none.
            bool visible = doc.child("root").find_node([](pugi::xml_node n) {
                return n.type() == pugi::node_pcdata &&
                       std::string(n.value()).find_first_not_of(" \t\n") != std::string::npos;
            });
            EXPECT_TRUE(visible) << "no visible text";
        }
    }
}

/// Number of "%d" conversions, or -1 when the text holds any other conversion ("%%" is a literal).
int integerConversions(const std::string& format) {
    int count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            // Stepping over the second percent sign matters: otherwise "%%d" would be read again
            // from that sign and counted as a conversion.
            ++i;
        } else if (i + 1 < format.size() && format[i + 1] == 'd') {
            ++count;
            ++i;
        } else {
            // Stricter than printf: a lone percent sign at the end, or a width as in "%2d", is
            // refused along with other types. In "50% %d" the first sign is followed by a space,
            // which gives -1.
            return -1;
        }
    }
    return count;
}

TEST(StringTables, SpeedFormatsExactlyOneInteger) {
    EXPECT_EQ(integerConversions("Speed %d"), 1);
    EXPECT_EQ(integerConversions("100%% speed %d"), 1);
    EXPECT_EQ(integerConversions("Speed %s"), -1);
    EXPECT_EQ(integerConversions("%d of %d"), 2);
    EXPECT_EQ(integerConversions("50% %d"), -1);

    for (const char* name : tableFiles) {
        auto table = loadTable(name).byKey();
        ASSERT_TRUE(table.count("speed")) << name;
        const std::string& format = table["speed"];
        // This has to be fatal, because the format goes to snprintf with exactly one int; a second
        // conversion or a "%s" would read an argument that was never passed.
        ASSERT_EQ(integerConversions(format), 1) << name << ": \"" << format << "\"";
        char out[1024];
        std::snprintf(out, sizeof out, format.c_str(), 3);
        EXPECT_NE(std::string(out).find('3'), std::string::npos) << name;
    }
}

// Glyph cells of fontmap2.png are 10 pixels wide; at the content scale of 5/6 a cell spans 12 points.
constexpr double glyphPoints = 12.0;

// The budget for one text drawn in the bitmap font. A character takes 12 points times scale, so
// "paused" at scale 2 needs 24 points each and 486 points hold at most 20 characters.
struct BitmapText {
    const char* key;
    double scale;
    double points; // width the text may take on a 540-point-wide screen
};

// Menu items are 0.7 of the width; where an icon sits at their left, the centred label keeps clear of it.
const BitmapText bitmapTexts[] = {
    {"paused", 2, 486},
    {"resume", 1, 340},
    {"quit", 1, 340},
    {"speed", 1, 227},
    {"continue?", 3, 486},
    {"tryagain", 1.5, 340},
    {"on", 1, 227},
    {"off", 1, 227},
    {"settings", 2, 486},
    {"save_game", 1, 227},
    {"load_game", 1, 227},
    {"privacy_policy", 1, 340},
    {"consent", 1, 340},
    {"auto_save_games_on", 1, 227},
    {"auto_save_games_off", 1, 227},
    {"yes", 1, 340},
    {"cancel", 1, 340},
    {"ok", 1, 340},
    {"close", 1, 340},
    {"connect", 1, 212},
    {"disconnect", 1, 212},
    {"level_select", 1.5, 400},
    {"locked", 1.5, 486},
    {"player_select", 1.5, 340},
    {"next_level_unlocked", 2, 486},
    {"no_extralife_score", 1.5, 288},
    {"score", 1.5, 288},
    {"hiscore", 1.5, 288},
    {"distance", 1.5, 288},
    {"continue", 1, 340},
    {"accept", 1, 340},
    {"pa", 1, 350},
    {"npa", 1, 350},
    {"loading_saved_game", 1.5, 486},
    {"saved_game_loaded", 1.5, 486},
    {"failed_to_load_saved_game", 1.5, 486},
    {"saving_game", 1.5, 486},
    {"game_saved", 1.5, 486},
    {"failed_to_save_game", 1.5, 486},
    {"cloud_save_kept", 1.5, 486},
};

TEST(StringTables, BitmapFontTextsUseItsGlyphsAndFit) {
    for (const char* name : tableFiles) {
        auto table = loadTable(name).byKey();
        ASSERT_FALSE(table.empty()) << name;
        for (const auto& b : bitmapTexts) {
            SCOPED_TRACE(std::string(name) + " \"" + b.key + "\"");
            ASSERT_TRUE(table.count(b.key));
            std::string text = table[b.key];
            // The format is measured as it appears on screen, with a one-digit value: "Speed %d"
            // has 8 characters but is shown as the 7 of "Speed 3". The key is wrapped in a
            // std::string because comparing two char pointers would compare addresses.
            if (std::string(b.key) == "speed") {
                ASSERT_EQ(integerConversions(text), 1) << "not a one-integer format";
                char out[1024];
                std::snprintf(out, sizeof out, text.c_str(), 3);
                text = out;
            }
            // Widths count code points, not bytes: an accented letter such as U+00E9 takes two
            // bytes in UTF-8 but one cell.
            std::vector<char32_t> cps;
            ASSERT_TRUE(decodeUtf8(text, cps));
            // Printable ASCII and the upper part of Latin-1 are accepted; the control codes 127 to
            // 159 are not, nor is anything above 255, such as the curly apostrophe U+2019.
            for (char32_t c : cps)
                EXPECT_TRUE((c >= 32 && c <= 126) || (c >= 160 && c <= 255))
                    << "U+" << std::hex << uint32_t(c) << " has no cell in fontmap2.png";
            // For example, "continue?" at scale 3 takes 36 points a character, so its 486 points
            // allow 13 characters (468) but not 14 (504).
            EXPECT_LE(double(cps.size()) * glyphPoints * b.scale, b.points)
                << "\"" << text << "\" is " << cps.size() * glyphPoints * b.scale << " points wide";
        }
    }
}

} // namespace

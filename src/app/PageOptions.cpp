/*
 * Turns the key and value pairs of a page's address into the same options the command line fills,
 * and collects a line for the player about what it turned down. PageOptions::parse takes the pairs
 * in order and never stops at a bad one: a refused pair goes to Result::refuse and the rest still
 * count. checkLevel is a second pass over the same Result, for when the number of levels is known,
 * so it has to follow parse. noticeLines comes last, since either pass may add refusals.
 */
#include "src/app/PageOptions.h"

#include <algorithm>
#include <cctype>

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

/// The command line's message with the page's spelling of the option ("seed=" for "--seed").
std::string pageWording(std::string message, const std::string& key) {
    const std::string flag = "--" + key;
    // The search resumes at the replaced spot, and the text there no longer starts with the
    // dashes, so the loop ends.
    for (std::size_t at = message.find(flag); at != std::string::npos; at = message.find(flag, at)) {
        message.replace(at, flag.size(), key);
    }
    return message;
}

/// A key or value as the player's line shows it: a NUL as %00, at most 40 characters.
std::string shown(const std::string& text) {
    constexpr std::size_t most = 40;
    std::string out;
    for (const char c : text) {
        // Tested before each append, so a text of exactly 40 plain characters passes whole and a
        // 41st brings the dots.
        if (out.size() >= most) {
            out += "...";
            break;
        }
        if (c == '\0') {
            out += "%00";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

void PageOptions::Result::refuse(std::string line) {
    // One line on a phone's screen, whatever the address held.
    constexpr std::size_t longest = 200;
    if (line.size() > longest) {
        // line[cut] is the first byte dropped. If a three-byte character fills bytes 199 to 201,
        // byte 200 is a continuation byte, so cut moves back to 199 and the whole character goes.
        std::size_t cut = longest;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        line = line.substr(0, cut) + "...";
    }
    // The earliest refusals keep their text; later ones are only counted.
    if (notices.size() < shownNotices) {
        notices.push_back(std::move(line));
    } else {
        ++moreNotices;
    }
}

std::vector<std::string> PageOptions::Result::noticeLines() const {
    std::vector<std::string> lines = notices;
    if (moreNotices > 0) {
        lines.push_back("and " + std::to_string(moreNotices) + " more option" + (moreNotices == 1 ? "" : "s") +
                        " ignored");
    }
    return lines;
}

PageOptions::Result PageOptions::parse(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Result result;
    // When a key is repeated, the last accepted value wins, and a refused one leaves the earlier
    // value standing.
    for (const auto& [key, value] : pairs) {
        if (key.empty()) {
            continue;
        }
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
            // The command line's parsers stop at a NUL: "5%00junk" would be taken as 5.
            result.refuse("Option " + shown(key) + "=" + shown(value) +
                          " ignored: it holds a NUL character (%00)");
            continue;
        }
        if (key == "seed" || key == "lang" || key == "level" || key == "ship") {
            // The command line's own parser judges the value, so both entrances accept the same
            // ones. It fills a scratch Options, from which only the field named by the key is
            // copied; earlier results stay untouched.
            CommandLine::Options one;
            std::string error;
            if (!CommandLine::parse({"--" + key, value}, one, error)) {
                result.refuse("Option " + key + "=" + shown(value) + " ignored: " + pageWording(error, key));
                continue;
            }
            if (key == "seed") {
                result.options.seed = one.seed;
            } else if (key == "lang") {
                result.options.lang = one.lang;
            } else if (key == "level") {
                result.options.level = one.level;
            } else {
                result.options.ship = one.ship;
            }
        } else if (key == "autopilot") {
            const std::string v = lower(value);
            // A bare key arrives with an empty value and counts as on.
            if (v.empty() || v == "1" || v == "true") {
                result.options.autopilot = true;
            } else if (v == "0" || v == "false") {
                result.options.autopilot = false;
            } else {
                result.refuse("Option autopilot=" + shown(value) + " ignored: use autopilot, autopilot=1 or autopilot=0");
            }
        } else if (key == "services") {
            const std::string v = lower(value);
            if (v.empty() || v == "1" || v == "true") {
                result.options.services = "/";
            } else if (v == "0" || v == "false") {
                result.options.services.clear();
            } else {
                result.refuse("Option services=" + shown(value) + " ignored: use services, services=1 or services=0");
            }
        } else if (key == "linkcode") {
            result.options.newLinkCode = true;
        } else if (key == "link") {
            // One to 16 characters; the empty test is needed because all_of is true for an empty
            // range.
            const bool plain = !value.empty() && value.size() <= 16 &&
                               std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
            if (plain) {
                result.options.linkCode = value;
            } else {
                result.refuse("Option link=" + shown(value) + " ignored: a link code is letters, digits and a dash");
            }
        } else if (key == "renderer") {
            const std::string v = lower(value);
            if (v == "auto") {
                result.renderer = Renderer::Auto;
            } else if (v == "gpu" || v == "webgl") {
                result.renderer = Renderer::WebGl;
            } else if (v == "software") {
                result.renderer = Renderer::Software;
            } else {
                result.refuse("Option renderer=" + shown(value) + " ignored: use auto, gpu, webgl or software");
            }
        } else {
            result.refuse("Unknown option " + shown(key) +
                          " ignored: the options are seed, lang, level, ship, autopilot, renderer, services, link and linkcode");
        }
    }
    // Checked after the loop because the pairs come in any order: link may stand before services,
    // and a later services=0 clears it again.
    if ((!result.options.linkCode.empty() || result.options.newLinkCode) && result.options.services.empty()) {
        result.refuse("Options link and linkcode ignored: they move an account of the online service; add services");
        result.options.linkCode.clear();
        result.options.newLinkCode = false;
    }
    return result;
}

void PageOptions::checkLevel(Result& result, int levelCount) {
    if (!result.options.level) {
        return;
    }
    const int level = *result.options.level;
    // Handled apart from the range check, whose message would otherwise read "0 to -1".
    if (levelCount <= 0) {
        result.refuse("Option level=" + std::to_string(level) + " ignored: the level file is damaged or has no levels");
        result.options.level.reset();
    } else if (level < 0 || level >= levelCount) {
        // With 12 levels, 11 is kept and 12 is refused. The reset leaves the option as if it had
        // not been given.
        result.refuse("Option level=" + std::to_string(level) + " ignored: levels are 0 to " +
                      std::to_string(levelCount - 1));
        result.options.level.reset();
    }
}

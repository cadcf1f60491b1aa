#include "src/app/PageOptions.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

/// The command line's message with the page's spelling of the option ("seed=" for "--seed").
std::string pageWording(std::string message, const std::string& key) {
    const std::string flag = "--" + key;
    for (std::size_t at = message.find(flag); at != std::string::npos; at = message.find(flag, at)) {
        message.replace(at, flag.size(), key);
    }
    return message;
}

} // namespace

PageOptions::Result PageOptions::parse(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Result result;
    for (const auto& [key, value] : pairs) {
        if (key.empty()) {
            continue;
        }
        if (key == "seed" || key == "lang" || key == "level" || key == "ship") {
            CommandLine::Options one;
            std::string error;
            if (!CommandLine::parse({"--" + key, value}, one, error)) {
                result.notices.push_back("Option " + key + "=" + value + " ignored: " + pageWording(error, key));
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
            if (v.empty() || v == "1" || v == "true") {
                result.options.autopilot = true;
            } else if (v == "0" || v == "false") {
                result.options.autopilot = false;
            } else {
                result.notices.push_back("Option autopilot=" + value + " ignored: use autopilot, autopilot=1 or autopilot=0");
            }
        } else if (key == "services") {
            const std::string v = lower(value);
            if (v.empty() || v == "1" || v == "true") {
                result.options.services = "/";
            } else if (v == "0" || v == "false") {
                result.options.services.clear();
            } else {
                result.notices.push_back("Option services=" + value + " ignored: use services, services=1 or services=0");
            }
        } else if (key == "linkcode") {
            result.options.newLinkCode = true;
        } else if (key == "link") {
            const bool plain = !value.empty() && value.size() <= 16 &&
                               std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
            if (plain) {
                result.options.linkCode = value;
            } else {
                result.notices.push_back("Option link=" + value + " ignored: a link code is letters, digits and a dash");
            }
        } else if (key == "renderer") {
            const std::string v = lower(value);
            if (v == "auto" || v == "gpu" || v == "webgl") {
                result.software = false;
            } else if (v == "software") {
                result.software = true;
            } else {
                result.notices.push_back("Option renderer=" + value + " ignored: use auto, gpu, webgl or software");
            }
        } else {
            result.notices.push_back("Unknown option " + key +
                                     " ignored: the options are seed, lang, level, ship, autopilot, renderer, services, link and linkcode");
        }
    }
    if ((!result.options.linkCode.empty() || result.options.newLinkCode) && result.options.services.empty()) {
        result.notices.push_back("Options link and linkcode ignored: they move an account of the online service; add services");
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
    if (levelCount <= 0) {
        result.notices.push_back("Option level=" + std::to_string(level) + " ignored: the level file is damaged or has no levels");
        result.options.level.reset();
    } else if (level < 0 || level >= levelCount) {
        result.notices.push_back("Option level=" + std::to_string(level) + " ignored: levels are 0 to " +
                                 std::to_string(levelCount - 1));
        result.options.level.reset();
    }
}

/*
 * Turns the program's arguments into an Options value, or into one line of error text. parse()
 * works in two stages: a loop looks each argument up in a table of flags or a table of options
 * with a value, whose handlers check the value and write it into a local Options; then a chain of
 * checks refuses combinations that contradict each other. The caller's Options is assigned after
 * the last check, so a failed parse leaves it as it was. The small parsers at the top take a value
 * only when the whole text fits, and hand the result back through a reference.
 */
#include "src/app/CommandLine.h"

#include "schema/levels_generated.h"
#include "src/game/AutopilotSkill.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// At the 1/60 s step the help text gives, the longest run in seconds is 10,000,000 x 60 =
// 600,000,000 steps, which stays below this bound on steps.
constexpr uint64_t maxSteps = 1000000000ull;
constexpr double maxSeconds = 1.0e7;

// The whole text must be decimal digits with a value of at most maxValue: "12x" stops at the x and
// fails, and a number too large for 64 bits comes back as an error code. Zero passes, so a caller
// that needs a positive number checks that itself. `out` is written on success alone.
bool parseUnsigned(const std::string& text, uint64_t maxValue, uint64_t& out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > maxValue) {
        return false;
    }
    out = value;
    return true;
}

// A leading minus is accepted, a plus sign or a space is not. Unlike parseUnsigned, `out` can
// change on failure: "3x" stores 3 and then returns false, so callers parse into a local first.
bool parseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// strtod would also take leading spaces, signs, "inf" and "nan"; the test of the first character
// turns these away. Exponents pass, so "1e3" is 1000, while "1e400" overflows to infinity and is
// refused. Zero is refused too, as 0 stands for "not given" in Options::seconds.
bool parsePositiveSeconds(const std::string& text, double& out) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so `end` short of the text's end means
    // trailing characters, as in "10s".
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0.0 || value > maxSeconds) {
        return false;
    }
    out = value;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) {
        // tolower is undefined for a negative char, which bytes above 127 can be; hence the cast
        // to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Two ASCII letters in either case. The size counts bytes, so one accented letter in UTF-8 is also
// 2 long; the tests against 128 refuse it whatever the locale calls a letter.
bool isLanguageCode(const std::string& text) {
    return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           std::isalpha(static_cast<unsigned char>(text[1])) && static_cast<unsigned char>(text[0]) < 128 &&
           static_cast<unsigned char>(text[1]) < 128;
}

} // namespace

// Compares with the schema's own list of values, so a value added there is accepted here at once,
// though the help and error texts name the ships by hand. Names match in any letter case; numbers
// match as exact text, so "3" can match but "03" does not.
std::optional<int> CommandLine::parseShip(const std::string& text) {
    const auto& values = zelnarok::fbs::EnumValuesWeaponType();
    for (auto weapon : values) {
        const int index = static_cast<int>(weapon);
        if (lower(text) == lower(zelnarok::fbs::EnumNameWeaponType(weapon)) ||
            text == std::to_string(index)) {
            return index;
        }
    }
    return std::nullopt;
}

// `weapon` must be a WeaponType value, such as parseShip returns: the cast does not check it.
std::string CommandLine::shipName(int weapon) {
    return zelnarok::fbs::EnumNameWeaponType(static_cast<zelnarok::fbs::WeaponType>(weapon));
}

bool CommandLine::parse(const std::vector<std::string>& args, Options& out, std::string& error) {
    Options options;
    // These record that an option was typed, which the value alone cannot always tell: `--every
    // 60` equals the default but still needs a picture option.
    bool framesGiven = false;
    bool secondsGiven = false;
    bool everyGiven = false;

    using Handler = std::function<bool(const std::string& value)>;
    // Makes the handler for a free-text option, which refuses only an empty value. The inner
    // lambda refers to the Options member itself, not to the parameter, so it stays valid after
    // this call returns; it must not outlive `options`.
    auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            return !v.empty();
        };
    };
    // Options that take a value, with what the value must be; a handler returns false for a bad value.
    const std::map<std::string, std::pair<Handler, std::string>> valued = {
        {"--frames",
         {[&](const std::string& v) {
              framesGiven = true;
              // parseUnsigned lets 0 through, but 0 means "no bound given" in Options::frames.
              return parseUnsigned(v, maxSteps, options.frames) && options.frames > 0;
          },
          "a positive whole number of frames"}},
        {"--seconds",
         {[&](const std::string& v) {
              secondsGiven = true;
              return parsePositiveSeconds(v, options.seconds);
          },
          "a positive number of seconds"}},
        {"--every",
         {[&](const std::string& v) {
              everyGiven = true;
              return parseUnsigned(v, maxSteps, options.every) && options.every > 0;
          },
          "a positive whole number of frames"}},
        {"--seed",
         {[&](const std::string& v) {
              uint64_t seed = 0;
              // The limit is the largest 32-bit value, so the cast below loses nothing: 4294967295
              // passes and 4294967296 is refused.
              if (!parseUnsigned(v, 0xffffffffull, seed)) {
                  return false;
              }
              options.seed = static_cast<uint32_t>(seed);
              return true;
          },
          "a whole number from 0 to 4294967295"}},
        {"--level",
         {[&](const std::string& v) {
              int level = 0;
              // Only the form is checked: -1 passes here, as the range depends on the level file.
              if (!parseInt(v, level)) {
                  return false;
              }
              options.level = level;
              return true;
          },
          "a level number"}},
        {"--ship",
         {[&](const std::string& v) {
              options.ship = parseShip(v);
              return options.ship.has_value();
          },
          "MachineGun, ThreeWay, Tank, Boomerang or 0 to 3"}},
        {"--skill",
         {[&](const std::string& v) {
              const auto level = parseAutopilotSkill(v);
              if (level) {
                  options.skill = static_cast<int>(*level);
              }
              return level.has_value();
          },
          "novice, casual, expert or perfect"}},
        {"--lang",
         {[&](const std::string& v) {
              // Stored in lower case, so "EN" becomes "en". Storing before the check does no harm,
              // since a refused value discards the whole local Options.
              options.lang = lower(v);
              return isLanguageCode(v);
          },
          "a two-letter language code"}},
        {"--from-action",
         {[&](const std::string& v) {
              uint64_t index = 0;
              // The limit is the largest 32-bit int, so the index fits the signed field it is cast
              // to.
              if (!parseUnsigned(v, 0x7fffffffull, index)) {
                  return false;
              }
              options.fromAction = static_cast<int>(index);
              return true;
          },
          "an action index (0 or more)"}},
        {"--speed",
         {[&](const std::string& v) {
              // Shares the number format of the seconds, then narrows the range; both ends, 0.1
              // and 16, are accepted.
              return parsePositiveSeconds(v, options.speed) && options.speed >= 0.1 && options.speed <= 16.0;
          },
          "a speed factor from 0.1 to 16"}},
        {"--renderer",
         {[&](const std::string& v) {
              options.renderer = lower(v);
              return options.renderer == "auto" || options.renderer == "gpu" || options.renderer == "software";
          },
          "auto, gpu or software"}},
        {"--screenshot", {text(options.screenshot), "a file name"}},
        {"--screenshots", {text(options.screenshotsDir), "a folder"}},
        {"--animation", {text(options.animation), "a file name"}},
        {"--assets", {text(options.assets), "a folder"}},
        {"--data-dir", {text(options.dataDir), "a folder"}},
        {"--record", {text(options.record), "a file name"}},
        {"--replay", {text(options.replay), "a file name"}},
        {"--replay-info", {text(options.replayInfo), "a file name"}},
        {"--services", {text(options.services), "the address of a game service"}},
        {"--link", {text(options.linkCode), "a link code"}},
    };
    // Each flag points at the bool it sets, and two names may share one, as --help and -h do.
    // --help does not end the parsing, so a bad argument beside it still makes parse() fail.
    const std::map<std::string, bool*> flags = {
        {"--help", &options.help},           {"-h", &options.help},
        {"--headless", &options.headless},   {"--report", &options.report},
        {"--autopilot", &options.autopilot}, {"--invulnerable", &options.invulnerable},
        {"--link-code", &options.newLinkCode}};

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits "--name=value" at the first '=', so a value may hold more of them: "--record=a=b"
        // gives "a=b". Arguments without the two dashes are not split, which makes "-h=1" an
        // unknown option.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // The value is cut out before `name` is shortened, as both come from the same string.
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // A flag written with a value, like "--report=1", falls through to the lookup below, where
        // it is told apart from an unknown name.
        if (auto flag = flags.find(name); flag != flags.end() && !value) {
            *flag->second = true;
            continue;
        }
        auto option = valued.find(name);
        if (option == valued.end()) {
            error = flags.count(name) ? name + " takes no value" : "unknown option '" + name + "'";
            return false;
        }
        // Only a missing '=' takes the next argument; "--frames=" has a value, the empty text,
        // which the handler refuses.
        if (!value) {
            if (i + 1 >= args.size()) {
                error = name + " needs " + option->second.second;
                return false;
            }
            // The next argument is taken whatever it looks like, so "--level -1" passes -1 as the
            // value. Moving `i` on keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // An option given twice runs its handler twice and the later value stays: "--frames 10
        // --frames 20" runs 20.
        if (!option->second.first(*value)) {
            if (name == "--ship") {
                error = "unknown ship '" + *value + "': use " + option->second.second;
            } else {
                error = name + " needs " + option->second.second + ", not '" + *value + "'";
            }
            return false;
        }
    }

    // The combinations are checked after the loop, so the order of the arguments does not matter.
    // The first conflict found is the one reported.
    if (framesGiven && secondsGiven) {
        error = "--frames and --seconds both bound the run: give one of them";
        return false;
    }
    if (!options.record.empty() && !options.replay.empty()) {
        error = "--record and --replay: give one of them";
        return false;
    }
    // The optionals are tested for being given, not for their value: "--level 0" conflicts with
    // --replay as well.
    if (!options.replay.empty() && (options.seed || options.level || options.ship)) {
        error = "--replay FILE decides the seed, level and ship: drop --seed, --level and --ship";
        return false;
    }
    if (!options.record.empty() && (options.invulnerable || options.fromAction)) {
        // A replay starts the game as a player does; these change the game itself.
        error = "--record plays the game as it is: drop --invulnerable and --from-action";
        return false;
    }
    if (!options.replay.empty() && (options.invulnerable || options.fromAction)) {
        error = "--replay plays the game as it was recorded: drop --invulnerable and --from-action";
        return false;
    }
    if (!options.replay.empty() && options.autopilot) {
        error = "--replay plays the recorded input: drop --autopilot";
        return false;
    }
    if (!options.replay.empty() && !options.dataDir.empty()) {
        // A replay changes the star balance and settings it starts from: never in a real data folder.
        error = "--replay runs on a temporary data folder: drop --data-dir";
        return false;
    }
    // Naming the default, "perfect", counts as giving a skill too.
    if (options.skill && !options.autopilot) {
        error = "--skill is how the autopilot plays: add --autopilot";
        return false;
    }
    if ((!options.linkCode.empty() || options.newLinkCode) && options.services.empty()) {
        // The std::string is needed for the +, as two plain character pointers cannot be added.
        error = std::string(options.newLinkCode ? "--link-code" : "--link") +
                " moves an account of an online game service: add --services URL";
        return false;
    }
    if (everyGiven && options.screenshotsDir.empty() && options.animation.empty()) {
        error = "--every needs --screenshots DIR or --animation FILE";
        return false;
    }
    // The tables point into the local `options`, but the copy holds only values, so nothing in
    // `out` refers back to this call.
    out = options;
    return true;
}

// Written by hand and not read by parse(): an option, range or default changed in the tables above
// or in Options, such as the 60 of --every, has to be changed here as well.
std::string CommandLine::usage() {
    return "usage: pyrelith [options]\n"
           "\n"
           "Runs the game in a window, or without one with --headless.\n"
           "\n"
           "  --headless          no window: headless backend, silent recording audio\n"
           "  --frames N          stop after N fixed steps of 1/60 s\n"
           "  --seconds S         stop after S simulated seconds (headless default: 10)\n"
           "  --screenshot FILE   write the last frame as a PNG\n"
           "  --screenshots DIR   write a PNG every N frames into DIR (see --every)\n"
           "  --animation FILE    write an animated PNG of the game at half size, a frame every N\n"
           "                      frames (see --every); with --level or --ship from the game's start\n"
           "  --every N           frames between two --screenshots pictures or --animation frames\n"
           "                      (default 60)\n"
           "  --report            print a JSON summary of the run on stdout\n"
           "  --autopilot         a bot flies the ship; headless and unbounded, it runs to the results\n"
           "  --skill S           how well the autopilot plays: novice, casual, expert, perfect (default)\n"
           "  --assets DIR        asset root (default: the build's assets folder)\n"
           "  --data-dir DIR      writable folder for settings and progress\n"
           "  --seed N            seed of every random number generator (0 to 4294967295)\n"
           "  --lang xx           language of the texts, a two-letter code\n"
           "  --level N           after the boot, play level N (0 is the first; default 0)\n"
           "  --ship K            with ship K: MachineGun (default), ThreeWay, Tank, Boomerang or 0-3\n"
           "  --invulnerable      the ship cannot be hit; the run saves nothing (report marks it)\n"
           "  --from-action N     start the level's playback at action N, loops and variables\n"
           "                      as if played from the start\n"
           "  --speed X           in a window, run X times real speed (0.1 to 16)\n"
           "  --renderer R        how a window draws: auto (default: the GPU when there is a\n"
           "                      hardware GL, else the engine's own rasterizer), gpu, software\n"
           "  --record FILE       write the game's seed, start values and input to a replay file\n"
           "  --replay FILE       play a replay file again (on a temporary data folder)\n"
           "  --replay-info FILE  print what a replay file holds, and exit\n"
           "  --services URL      use the online game service at URL (http://host:port of a\n"
           "                      pyrelith-server) instead of the local one on this device\n"
           "  --link CODE         with --services: sign in with the account of another device,\n"
           "                      whose link code this is\n"
           "  --link-code         with --services: print a code that moves this device's account\n"
           "                      to another device (valid 10 minutes), and exit\n"
           "  --help              this text\n";
}

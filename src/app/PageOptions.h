#pragma once

#include "src/app/CommandLine.h"

#include <string>
#include <utility>
#include <vector>

/// The options of the browser page (its address's query string), mirroring the command line:
/// `seed`, `lang`, `level`, `ship` with the command line's rules, `autopilot` (present, 1 or true;
/// 0 or false is off), `renderer` (auto, gpu or webgl; software), `services` (as autopilot: the
/// online game service of the page's own origin instead of the local one, its `options.services`
/// "/"), `link` (a link code of another device's account, with `services`) and `linkcode` (shows a
/// code that moves this page's account to another device, with `services`). A bad value or an unknown option
/// is one line for the player and leaves that option at its default; the others still apply.
class PageOptions {
public:
    struct Result {
        CommandLine::Options options;
        /// The software rasterizer draws instead of WebGL2.
        bool software = false;
        /// One line per refused option, for the page.
        std::vector<std::string> notices;
    };

    static Result parse(const std::vector<std::pair<std::string, std::string>>& pairs);
    /// Refuses a level beyond the level file's `levelCount` levels (one notice; the level is dropped).
    static void checkLevel(Result& result, int levelCount);
};

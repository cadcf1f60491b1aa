#pragma once

#include "src/app/CommandLine.h"

#include <string>
#include <utility>
#include <vector>

/// The options of the browser page (its address's query string), mirroring the command line:
/// `seed`, `lang`, `level`, `ship` with the command line's rules, `autopilot` (present, 1 or true;
/// 0 or false is off), `renderer` (auto; gpu or webgl; software), `services` (as autopilot: the
/// online game service of the page's own origin instead of the local one, its `options.services`
/// "/"), `link` (a link code of another device's account, with `services`) and `linkcode` (shows a
/// code that moves this page's account to another device, with `services`). A bad value (a NUL
/// character inside included) or an unknown option is one line for the player and leaves that
/// option at its default; the others still apply. However long the address, the player is shown at
/// most `shownNotices` lines and one that counts the rest.
class PageOptions {
public:
    enum class Renderer { Auto, WebGl, Software };

    /// Lines kept for the page; the refusals beyond are only counted.
    static constexpr std::size_t shownNotices = 3;

    struct Result {
        CommandLine::Options options;
        /// Auto: WebGL2 unless the browser draws WebGL in software (then the engine's rasterizer).
        Renderer renderer = Renderer::Auto;
        /// One line per refused option, for the page: the first `shownNotices` of them.
        std::vector<std::string> notices;
        /// Refusals beyond those.
        std::size_t moreNotices = 0;

        void refuse(std::string line);
        /// What the page shows: the notices, then "and N more options ignored" when there were more.
        std::vector<std::string> noticeLines() const;
    };

    static Result parse(const std::vector<std::pair<std::string, std::string>>& pairs);
    /// Refuses a level beyond the level file's `levelCount` levels (one notice; the level is dropped).
    static void checkLevel(Result& result, int levelCount);
};

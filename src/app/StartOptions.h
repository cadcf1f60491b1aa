#pragma once

#include "src/app/CommandLine.h"

class Autopilot;

/// How a parsed set of start options takes effect, the same for both entries: the desktop's
/// launcher after its command-line checks and the browser's entry after the page's (the page
/// fills only the language, seed, level, ship and autopilot; the rest keep their defaults).
class StartOptions {
public:
    /// Before the app launches: the language override when one is given; the seed of the shared
    /// generator and of the C library's (a fresh one without a seed, which the run report names
    /// so the run can be repeated); the recording of `record`; the scene routes, with the boot
    /// handing over to the game when `goesToGame`; the designer's invulnerability and first
    /// action; and `autopilot` set to its skill (perfect by default) and started when asked.
    static void apply(const CommandLine::Options& options, Autopilot& autopilot);

    /// The options ask for a game straight after the boot: a level, a ship or a designer option.
    static bool goesToGame(const CommandLine::Options& options);
};

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The options of the `pyrelith` executable. Parsing checks the form of every value; what needs
/// the assets (the level range, the asset folder itself) is checked by the launcher.
class CommandLine {
public:
    struct Options {
        bool help = false;
        bool headless = false;
        /// Fixed steps to run; 0 when not given.
        uint64_t frames = 0;
        /// Simulated seconds to run; 0 when not given.
        double seconds = 0.0;
        std::string screenshot;
        std::string screenshotsDir;
        /// --animation: an animated PNG of the run, a frame every --every steps, written at the end.
        std::string animation;
        /// Steps between two of the --screenshots pictures or --animation frames.
        uint64_t every = 60;
        bool report = false;
        /// A bot flies the ship; a headless run without a bound then ends at the game's results.
        bool autopilot = false;
        /// --skill: how human the autopilot plays; an `AutopilotSkillLevel` value (perfect when absent).
        std::optional<int> skill;
        std::string assets;
        std::string dataDir;
        std::optional<uint32_t> seed;
        std::string lang;
        std::optional<int> level;
        /// A `WeaponType` value.
        std::optional<int> ship;
        /// --record: the replay file written at the end of the run.
        std::string record;
        /// --replay: the replay file whose seed, level, ship and input the run plays.
        std::string replay;
        /// --replay-info: the replay file to describe; nothing runs.
        std::string replayInfo;
        /// --services: the address of an online game service (pyrelith-server) instead of the local one.
        std::string services;
        /// --link: a code of another device's account, taken at the first sign-in.
        std::string linkCode;
        /// --link-code: print a new code that moves this device's account to another device, and exit.
        bool newLinkCode = false;

        // Level designer options.
        /// The ship cannot be hit; the run saves nothing.
        bool invulnerable = false;
        /// Index of the action the level's playback starts at.
        std::optional<int> fromAction;
        /// Simulated seconds per real second in a window, 0.1 to 16.
        double speed = 1.0;
        /// "auto", "gpu" or "software" when given; otherwise the "renderer" setting decides.
        std::string renderer;
    };

    /// Reads the arguments (without the program name). False with one line in `error` for an
    /// unknown option, a missing or malformed value, or options that contradict each other.
    static bool parse(const std::vector<std::string>& args, Options& out, std::string& error);

    /// "MachineGun", "ThreeWay", "Tank", "Boomerang" in any letter case, or "0" to "3".
    static std::optional<int> parseShip(const std::string& text);
    static std::string shipName(int weapon);

    static std::string usage();
};

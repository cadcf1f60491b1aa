#pragma once

/// Ranked runs on an online game service that verifies them. Before a level the service is
/// asked for tickets (when ship selection opens, or at start for a game the command line asks
/// for); a game whose ticket is there plays on the ticket's seed, "swipe" setting and star
/// balance, its input recorded in memory from the moment the game scene is made, as a replay file
/// records it; when the run reaches its results the replay is handed to the service with the
/// final score. A game without a ticket (offline, a local service, a replay being played or
/// recorded to a file, the designer's options) plays as always and submits nothing.
class RankedRuns {
public:
    /// Wraps the installed routes (after SceneRoutes::install); `bootLevel` is the level of the
    /// game the boot hands over to (-1: the menus). A run that plays faster than real time
    /// (headless) would reach that game before its ticket: it waits for it here, at most as long
    /// as the boot waits for a sign-in.
    static void install(int bootLevel = -1, bool fasterThanRealTime = false);

    /// The ranked run being played, for tests: false between runs.
    static bool isRecording();
    /// Forgets the run being recorded (tests).
    static void reset();
};

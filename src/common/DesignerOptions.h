#pragma once

/// What a level designer asks of the games from the command line; a player's games ask nothing.
/// The app hands them to every game it starts, and the game hands them on with its result.
struct DesignerOptions {
    /// The ship cannot be hit, and the run saves, submits and unlocks nothing.
    bool invulnerable = false;
    /// Playback starts at this action, the control actions before it replayed.
    int firstAction = 0;
};

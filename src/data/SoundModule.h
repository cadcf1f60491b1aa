#pragma once

/// Sound effects and music started on the player's terms: effects only while the setting
/// "sound" is on, music only while "music" is on (both default to on). The settings are read
/// anew at every call, so a switch takes effect at the next sound. Stopping, pausing and
/// resuming music go to the engine's audio directly.
class SoundModule {
public:
    /// The engine's effect id, or 0 (nothing played) while "sound" is off.
    static unsigned playEffect(const char* file, bool loop, float pitch, float pan, float gain);
    /// Does nothing while "sound" is off.
    static void stopEffect(int id);
    /// Starts `file` as the background music, replacing what plays; false, leaving the music as
    /// it is, while "music" is off.
    static bool playMusic(const char* file, bool loop);
};

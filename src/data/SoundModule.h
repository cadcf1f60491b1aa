#pragma once

#include <string>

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

    /// The file shipped for a sound the game names: "sounds/hit.wav" is packed as
    /// "sounds/hit.ogg" (Ogg Vorbis). Names that are not the game's sounds come back as they are.
    /// Installed as the audio engines' file map at start, so every play and preload, through here
    /// or straight to the engine, loads the packed file.
    static std::string packedFile(const std::string& name);
};

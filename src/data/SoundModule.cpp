/*
 * Gates sound effects and music behind the player's settings before handing them to the engine's
 * audio, and maps the game's sound names to packed files. The two jobs are separate: the play
 * calls pass the name on as given, and packedFile() does only the lookup. No state is kept here.
 */
#include "src/data/SoundModule.h"

#include "engine/audio/Audio.h"
#include "engine/platform/Settings.h"

namespace {
bool settingOn(const char* key) {
    return engine::Settings::getInstance()->getBoolForKey(key, true);
}

// The game's sound names and the files that ship for them.
struct PackedSound {
    const char* name;
    const char* file;
};
// Names are matched whole and case-sensitively, so a new sound needs its own row to be mapped.
constexpr PackedSound packedSounds[] = {
    {"sounds/soundtrack.wav", "sounds/soundtrack.ogg"},
    {"sounds/boss.wav", "sounds/boss.ogg"},
    {"sounds/level_complete.wav", "sounds/level_complete.ogg"},
    {"sounds/coin.wav", "sounds/coin.ogg"},
    {"sounds/combo.wav", "sounds/combo.ogg"},
    {"sounds/shield.wav", "sounds/shield.ogg"},
    {"sounds/void.wav", "sounds/void.ogg"},
    {"sounds/comet.wav", "sounds/comet.ogg"},
    {"sounds/boom.wav", "sounds/boom.ogg"},
    {"sounds/bigboom.wav", "sounds/bigboom.ogg"},
    {"sounds/explode.wav", "sounds/explode.ogg"},
    {"sounds/explode_boss.wav", "sounds/explode_boss.ogg"},
    {"sounds/gameover.wav", "sounds/gameover.ogg"},
    {"sounds/hit.wav", "sounds/hit.ogg"},
    {"sounds/turbo.wav", "sounds/turbo.ogg"},
};
} // namespace

std::string SoundModule::packedFile(const std::string& name) {
    for (const PackedSound& sound : packedSounds) {
        if (name == sound.name) {
            return sound.file;
        }
    }
    // A packed name matches no row: "sounds/coin.wav" gives "sounds/coin.ogg", which itself comes
    // back unchanged, so mapping twice does no harm.
    return name;
}

unsigned SoundModule::playEffect(const char* file, bool loop, float pitch, float pan, float gain) {
    // A null file yields the same 0 as a switched-off setting, and the engine is not called.
    if (!file || !settingOn("sound")) {
        return 0;
    }
    return engine::Audio::getInstance()->playEffect(file, loop, pitch, pan, gain);
}

void SoundModule::stopEffect(int id) {
    if (!settingOn("sound")) {
        return;
    }
    engine::Audio::getInstance()->stopEffect(static_cast<unsigned>(id));
}

bool SoundModule::playMusic(const char* file, bool loop) {
    if (!file || !settingOn("music")) {
        return false;
    }
    engine::Audio::getInstance()->playBackgroundMusic(file, loop);
    // True says that the request was passed to the engine, not that playback was confirmed.
    return true;
}

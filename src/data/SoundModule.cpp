/*
 * Passes sound requests to the engine's audio only if the matching player setting allows it. It
 * keeps no state of its own.
 */
#include "src/data/SoundModule.h"

#include "engine/audio/Audio.h"
#include "engine/platform/Settings.h"

namespace {
bool settingOn(const char* key) {
    return engine::Settings::getInstance()->getBoolForKey(key, true);
}
} // namespace

// A null `file` also gives 0.
unsigned SoundModule::playEffect(const char* file, bool loop, float pitch, float pan, float gain) {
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

// True means the request was handed to the engine, whatever came of it there.
bool SoundModule::playMusic(const char* file, bool loop) {
    if (!file || !settingOn("music")) {
        return false;
    }
    engine::Audio::getInstance()->playBackgroundMusic(file, loop);
    return true;
}

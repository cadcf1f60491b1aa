// Level playback: any level file that passes verification is played headlessly for a few seconds of
// game time, every action executed as the timeline reaches it, without a crash or a hang.
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "schema/levels_generated.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameScene.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/EngineHarness.h"

#include <vector>

// Turns away input that fails verification, then prepares the audio, routes, sprite frames and
// progress before loading the bytes and running a game scene on one of their levels. It compares
// no results, so an input fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!TimelineLoader::verify(data, size)) {
        return 0;
    }
    // Declared outside the inner block, so the harness is destroyed while the audio engine still
    // exists and is still set.
    engine::RecordingAudioEngine audio;
    engine::Audio::setInstance(&audio);
    {
        testsupport::EngineHarness harness;
        SceneRoutes::install();
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        LocalizedStrings::getInstance();
        TimelineLoader* loader = TimelineLoader::getInstance();
        loader->loadFromBytes(std::vector<uint8_t>(data, data + size));
        const int levels = loader->getNbLevels();
        if (levels > 0) {
            // The input size picks the level and seeds the random numbers, so the same bytes
            // replay the same way: 1000 bytes with 3 levels plays level 1. The check above keeps
            // the modulo from dividing by zero.
            Config::getInstance()->currentLevel = static_cast<int>(size % static_cast<size_t>(levels));
            engine::Random::shared().seed(static_cast<uint32_t>(size));
            if (engine::Scene* scene = GameScene::createScene(WeaponType::MachineGun)) {
                harness.run(scene);
                harness.stepSeconds(8.0);
            }
        }
        loader->unload();
    }
    engine::Audio::setInstance(nullptr);
    return 0;
}

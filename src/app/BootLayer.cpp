#include "src/app/BootLayer.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RepeatForever.h"
#include "engine/audio/Audio.h"
#include "engine/base/Create.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/shell/PlatformShell.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/services/PlayServicesListener.h"

namespace {

constexpr const char* connectionEvents[] = {
    PlayServicesListener::eventSignedIn,
    PlayServicesListener::eventSignedOut,
    PlayServicesListener::eventConnectionError,
};

// Preloaded as effects, in this order; the music files follow separately.
constexpr const char* effectFiles[] = {
    "sounds/coin.wav",         "sounds/combo.wav",    "sounds/shield.wav",  "sounds/void.wav",
    "sounds/comet.wav",        "sounds/boom.wav",     "sounds/bigboom.wav", "sounds/explode.wav",
    "sounds/explode_boss.wav", "sounds/gameover.wav", "sounds/hit.wav",     "sounds/turbo.wav",
};

bool isConnectionEvent(const std::string& name) {
    for (const char* known : connectionEvents) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

} // namespace

engine::Scene* BootLayer::createScene() {
    return SceneRecipes::sceneWith(create());
}

BootLayer* BootLayer::create() {
    return engine::createObject<BootLayer>();
}

bool BootLayer::init() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!initWithColor(engine::Color4B{255, 255, 47, 255}, engine::Color4B{255, 150, 0, 255},
                       engine::Vec2{visible.width, visible.height})) {
        return false;
    }

    if (auto* logo = engine::ui::ImageView::create(logoFile, engine::ui::ImageView::Source::File)) {
        logo->setName(logoName);
        logo->setAnchorPoint(engine::Vec2{0.5f, 0.5f});
        logo->setNormalizedPosition(engine::Vec2{0.5f, 0.5f});
        addChild(logo);
    }

    // The progress is read first: nothing that reads it may run before it. A fresh install's file
    // is written with the rest of the loading, after the first frame.
    Config::getInstance()->loadFbs(Config::FreshFile::Later);
    // A progress that could not be read is left alone all session: the player hears of it once.
    if (!Config::getInstance()->canSave()) {
        scheduleOnce(
            [](float) {
                plugins::PlatformShell::showToast(LocalizedStrings::getInstance()->get("progress_not_saved"));
            },
            "progress_not_saved", 0.0f);
    }

    // The first frame shows the gradient and the logo alone, and it is drawn at the end of the
    // first step: the rest loads in the second, right after it.
    const float step = engine::Director::getInstance()->getStep();
    scheduleOnce([this](float) { loadTheRest(); }, "boot_load", 1.5f * step);
    scheduleOnce([this](float dt) { onDone(dt); }, "boot_done", doneDelay);

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : connectionEvents) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(
                name, [this](engine::EventCustom* event) { onConnectionEvent(event); }),
            this);
    }
    return true;
}

void BootLayer::loadTheRest() {
    if (loaded) {
        return;
    }
    loaded = true;
    unschedule("boot_load");
    Config::getInstance()->writeFreshFile();
    // A missing or bad level file does not stop the boot; level selection then shows no levels.
    TimelineLoader::getInstance()->load();
    preloadAudio();
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheetFile);
}

void BootLayer::preloadAudio() {
    // Straight to the engine: the player's sound and music switches do not apply to loading.
    engine::AudioEngine* audio = engine::Audio::getInstance();
    audio->setEffectsVolume(0.3f);
    audio->setBackgroundMusicVolume(1.0f);
    audio->preloadBackgroundMusic("sounds/soundtrack.wav");
    for (const char* file : effectFiles) {
        audio->preloadEffect(file);
    }
    audio->preloadBackgroundMusic("sounds/level_complete.wav");
    audio->preloadBackgroundMusic("sounds/boss.wav");
}

void BootLayer::onDone(float) {
    const bool autologin = engine::Settings::getInstance()->getBoolForKey("autologin", false);
    if (!autologin || Config::getInstance()->isSignedIn()) {
        goToNextScene();
        return;
    }
    if (engine::Sprite* badge = engine::Sprite::createWithSpriteFrameName(badgeFrame)) {
        badge->setName(badgeName);
        badge->setScale(1.0f);
        badge->setNormalizedPosition(engine::Vec2{0.9f, 0.95f});
        badge->runAction(engine::RepeatForever::create(engine::Blink::create(10.0f, 10)));
        addChild(badge, 0);
    }
    // A service that never answers must not hold the player on the logo.
    scheduleOnce([this](float) { goToNextScene(); }, "boot_sign_in_timeout", signInTimeoutSeconds);
    plugins::GameServices::signIn(true);
}

void BootLayer::onConnectionEvent(engine::EventCustom* event) {
    if (event && isConnectionEvent(event->getEventName())) {
        goToNextScene();
    }
}

void BootLayer::goToNextScene() {
    // The listeners stay until the layer goes; a second event while the fade runs must not start another.
    if (leaving) {
        return;
    }
    // An early answer of the game service must not leave the next scene without its data.
    loadTheRest();
    engine::Scene* next = Routes::make(Routes::installed().afterBoot);
    if (!next) {
        return;
    }
    leaving = true;
    unschedule("boot_done");
    unschedule("boot_sign_in_timeout");
    engine::Director::getInstance()->replaceScene(next,
                                                  Routes::installed().afterBootFadeSeconds.value_or(fadeSeconds));
}

#include "src/app/AppDelegate.h"

#include "engine/audio/Audio.h"
#include "engine/base/RefPtr.h"
#include "engine/base/StartTrace.h"
#include "engine/app/Backend.h"
#include "engine/app/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/review/ReviewPrompt.h"
#include "plugins/shell/PlatformShell.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/SoundModule.h"
#include "src/app/BootLayer.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

namespace {
/// The plugins' own screens and toasts speak the app's language.
void givePluginsTheirTexts() {
    const LocalizedStrings* strings = LocalizedStrings::getInstance();
    auto text = [strings](const char* key) { return std::string(strings->get(key)); };
    plugins::PlatformShell::setShareToasts(text("share_copied"), text("share_failed"));
    plugins::ReviewPrompt::setTexts(text("review_title"),
                                    text(AppDelegate::isStoreless() ? "review_prompt_web" : "review_prompt"), text("ok"));
    plugins::LocalGameServices::Texts texts;
    texts.close = text("close");
    texts.achievements = text("achievements");
    texts.noScore = text("no_score_yet");
    texts.noAchievement = text("no_achievement_yet");
    texts.bestEver = text("best_ever");
    texts.bestThisWeek = text("best_this_week");
    texts.bestToday = text("best_today");
    // Leaderboard and achievement identifiers are keys of the table too.
    texts.nameOf = [](const std::string& identifier) {
        return std::string(LocalizedStrings::getInstance()->get(identifier.c_str()));
    };
    plugins::GameServices::local().setTexts(std::move(texts));
}

/// A level or the practice pauses: the player was taken away. True when it paused (its pause menu
/// or question opened), which the director then records, so that a replay pauses there too.
bool pauseForThePlatform() {
    bool paused = false;
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(SceneRecipes::eventInterrupted,
                                                                               &paused);
    return paused;
}
} // namespace

float AppDelegate::contentScaleFactor() {
    // With the 540 x 960 design size, 800/960 is about 0.833 and 480/540 about 0.889, so the
    // height decides.
    const float heightRatio = 800.0f / designHeight;
    const float widthRatio = 480.0f / designWidth;
    return heightRatio < widthRatio ? heightRatio : widthRatio;
}

void AppDelegate::initGLContextAttrs() {
    engine::ContextAttributes attributes;
    attributes.red = 8;
    attributes.green = 8;
    attributes.blue = 8;
    attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
    attributes.multisamples = 0;
    engine::View::setContextAttributes(attributes);
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    if (!director->getView()) {
        engine::Backend* backend = director->getBackend();
        engine::RefPtr<engine::View> view(backend ? backend->createView(viewName) : nullptr);
        if (!view) {
            return false;
        }
        director->setView(view.get());
    }
    director->setDisplayStats(false);
    director->getView()->setDesignResolutionSize(designWidth, designHeight,
                                                 engine::ResolutionPolicy::ShowAll);
    director->setContentScaleFactor(contentScaleFactor());
    director->setPlatformPauseHandler(&pauseForThePlatform);
    engine::FileUtils::getInstance()->setSearchPaths({});
    // the game's sound names load the files packed for them
    engine::Audio::setFileMap(&SoundModule::packedFile);

    givePluginsTheirTexts();
    plugins::ReviewPrompt::setGDPR(true);
    plugins::ReviewPrompt::init();
    plugins::GameServices::setGDPR(true);
    plugins::GameServices::init();
    plugins::GameServices::setListener(PlayServicesListener::getInstance());

    director->runWithScene(BootLayer::createScene());
    engine::StartTrace::mark("boot scene made");
    return true;
}

namespace {
bool storeless = false;
}

void AppDelegate::setStoreless(bool value) {
    storeless = value;
}

bool AppDelegate::isStoreless() {
    return storeless;
}

void AppDelegate::applicationDidEnterBackground() {
    // The scene pauses first, so that its music is not what the audio engine resumes on return.
    // Not while a replay plays: its run follows its log alone, as it ignores every other live input.
    engine::Director::getInstance()->handlePlatformPause();
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationDidLoseFocus() {
    engine::Director::getInstance()->handlePlatformPause();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

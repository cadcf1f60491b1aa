#include "src/app/AppDelegate.h"

#include "engine/base/RefPtr.h"
#include "engine/platform/Backend.h"
#include "engine/platform/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/review/ReviewPrompt.h"
#include "src/app/BootLayer.h"
#include "src/services/PlayServicesListener.h"

float AppDelegate::contentScaleFactor() {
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
    engine::FileUtils::getInstance()->setSearchPaths({});

    plugins::ReviewPrompt::setGDPR(true);
    plugins::ReviewPrompt::init();
    plugins::GameServices::setGDPR(true);
    plugins::GameServices::init();
    plugins::GameServices::setListener(PlayServicesListener::getInstance());

    director->runWithScene(BootLayer::createScene());
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

#include "src/scenes/SaveGameScene.h"

#include "engine/base/Create.h"
#include "engine/platform/Director.h"
#include "engine/ui/RichText.h"
#include "plugins/game_services/GameServices.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/services/PlayServicesListener.h"

namespace {
constexpr CloudWaitLayer::Transfer save{"saving_game", "game_saved", "failed_to_save_game",
                                        PlayServicesListener::eventSaveOk,
                                        PlayServicesListener::eventSaveFailed};
} // namespace

engine::Scene* SaveGameScene::createScene(RETURN_SCENE_ID target) {
    return SceneRecipes::sceneWith(create(target));
}

SaveGameScene* SaveGameScene::create(RETURN_SCENE_ID target) {
    return engine::createObject<SaveGameScene>(target);
}

bool SaveGameScene::init(RETURN_SCENE_ID target) {
    if (!initWait(save)) {
        return false;
    }
    returnTo = target;
    Config* config = Config::getInstance();
    if (returnTo == RETURN_TO_LEVELS && config->isCloudSaveUnloaded()) {
        showCloudCopyKept();
        return true;
    }
    waitForAnswer();
    plugins::GameServices::saveGame(savedGameName, config->getConfBytes(), config->getConfSize());
    return true;
}

void SaveGameScene::onAnswerOverdue() {
    // As far as the player knows the save failed; the next automatic save offers it again.
    Config::getInstance()->unsavedToCloud = true;
    showOutcome(false);
}

void SaveGameScene::onLeftUnanswered() {
    // Left before the answer: until a success says otherwise the cloud copy is behind.
    Config::getInstance()->unsavedToCloud = true;
}

void SaveGameScene::showCloudCopyKept() {
    // Since a sign-out reset this device's progress, the cloud copy may be all that is left of
    // the progress before it: an automatic save never replaces it. Loading it, or saving by hand
    // from the settings, lifts the guard.
    Config::getInstance()->unsavedToCloud = true;
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    if (engine::ui::RichText* message =
            engine::ui::RichText::createWithXML(strings->get("cloud_save_kept_message"))) {
        message->setName(keptMessageName);
        message->ignoreContentAdaptWithSize(false);
        // Between the button and the frame's lower edge.
        message->setContentSize({v.width * 0.9f, v.height * 0.09f});
        message->setHorizontalAlignment(engine::ui::RichText::HAlign::Center);
        message->setAnchorPoint({0.5f, 0.5f});
        message->setNormalizedPosition({0.5f, 0.307f});
        addChild(message, 0);
    }
    showAnswer(strings->get("cloud_save_kept"));
}

CloudWaitLayer::Exit SaveGameScene::exitTo() {
    const Routes& routes = Routes::installed();
    switch (returnTo) {
    case RETURN_TO_MENU:
        return {Routes::make(routes.menu)};
    case RETURN_TO_SETTINGS:
        return {Routes::make(routes.settings)};
    case RETURN_TO_LEVELS:
        return {Routes::make(routes.levelSelection), leaveFadeSeconds};
    }
    return {};
}

#include "src/scenes/SaveGameScene.h"

#include "engine/base/Create.h"
#include "engine/app/Director.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/scene/LabelAtlas.h"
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
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create(PlayServicesListener::eventSaveConflict,
                                            [this](engine::EventCustom*) { showConflict(); }),
        this);
    // Taking the cloud's copy ends as a load.
    for (const char* name : {PlayServicesListener::eventLoadOk, PlayServicesListener::eventLoadFailed}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name,
                                                [this](engine::EventCustom* event) {
                                                    if (!tookCloud) {
                                                        return;
                                                    }
                                                    const bool ok = event->getEventName() == PlayServicesListener::eventLoadOk;
                                                    showAnswer(LocalizedStrings::getInstance()->get(
                                                        ok ? "saved_game_loaded" : "failed_to_load_saved_game"));
                                                }),
            this);
    }
    waitForAnswer();
    plugins::GameServices::saveGame(savedGameName, config->getConfBytes(), config->getConfSize());
    return true;
}

void SaveGameScene::showConflict() {
    if (choosing) {
        return;
    }
    choosing = true;
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        cloud->setVisible(true);
    }
    if (engine::LabelAtlas* status = getStatusLabel()) {
        status->setString(strings->get("save_conflict"));
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    if (engine::ui::RichText* message = engine::ui::RichText::createWithXML(strings->get("save_conflict_message"))) {
        message->setName(conflictMessageName);
        message->ignoreContentAdaptWithSize(false);
        message->setContentSize({v.width * 0.9f, v.height * 0.085f});
        message->setHorizontalAlignment(engine::ui::RichText::HAlign::Center);
        message->setAnchorPoint({0.5f, 0.5f});
        message->setNormalizedPosition({0.5f, 0.44f});
        addChild(message, 0);
    }
    auto onChoice = [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
        auto* widget = dynamic_cast<engine::Node*>(sender);
        if (type == engine::ui::Widget::TouchEventType::Ended && widget && choosing) {
            choose(widget->getTag() == KEEP_THIS_DEVICE);
        }
    };
    // Both inside the frame's lower half, under the explanation.
    SceneRecipes::addButton(this, {v.width * 0.7f, v.height * 0.06f}, {0.5f, 0.36f}, KEEP_THIS_DEVICE,
                            strings->get("keep_this_device"), onChoice);
    SceneRecipes::addButton(this, {v.width * 0.7f, v.height * 0.06f}, {0.5f, 0.29f}, TAKE_THE_CLOUD,
                            strings->get("take_the_cloud"), onChoice);
}

void SaveGameScene::clearConflict() {
    choosing = false;
    for (int tag : {KEEP_THIS_DEVICE, TAKE_THE_CLOUD}) {
        while (engine::Node* button = getChildByTag(tag)) {
            button->removeFromParent();
        }
    }
    if (engine::Node* message = getChildByName(conflictMessageName)) {
        message->removeFromParent();
    }
}

void SaveGameScene::choose(bool keepThisDevice) {
    clearConflict();
    // Waiting again before the service is asked: its answer may come at once.
    tookCloud = !keepThisDevice;
    if (engine::LabelAtlas* status = getStatusLabel()) {
        status->setString(LocalizedStrings::getInstance()->get(keepThisDevice ? "saving_game" : "loading_saved_game"));
    }
    waitForAnswer();
    if (!PlayServicesListener::getInstance()->resolveSaveConflict(keepThisDevice)) {
        // The copy that would be given up could not be kept aside: nothing changes.
        tookCloud = false;
        showOutcome(false);
    }
}

void SaveGameScene::onAnswerOverdue() {
    if (choosing) {
        // The player is choosing: nothing is overdue.
        return;
    }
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

Routes::Step SaveGameScene::exitTo() {
    return Routes::back(returnTo);
}

/*
 * Sends the progress bytes to the game service and keeps the player informed until an answer, a
 * time-out or the back key ends the wait. init() draws the waiting state, registers the listeners
 * and then starts the upload, unless it takes the branch that keeps the cloud copy. The success
 * and failure events and the time-out all end in showOutcome(), which offers the button; the
 * button and the back key both end in leave(). Two flags connect these paths: answered tells
 * leave() whether the upload is still open, and left lets only one scene change through.
 */
#include "src/scenes/SaveGameScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RepeatForever.h"
#include "engine/base/Create.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/KeyCode.h"
#include "engine/platform/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "plugins/game_services/GameServices.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr const char* timeoutKey = "save_answer_timeout";
} // namespace

engine::Scene* SaveGameScene::createScene(RETURN_SCENE_ID target) {
    return SceneRecipes::sceneWith(create(target));
}

SaveGameScene* SaveGameScene::create(RETURN_SCENE_ID target) {
    return engine::createObject<SaveGameScene>(target);
}

bool SaveGameScene::init(RETURN_SCENE_ID target) {
    if (!engine::Layer::init()) {
        return false;
    }
    // Stored first, because the choice below between uploading and keeping the cloud copy depends
    // on it, as does leave().
    returnTo = target;
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    if (engine::Sprite* title = engine::Sprite::createWithSpriteFrameName("title.png")) {
        title->setNormalizedPosition({0.5f, 0.9f});
        addChild(title, 0);
    }
    if (engine::ui::Panel* frame = SceneRecipes::createFramedPanel({v.width, v.height * 0.5f})) {
        frame->setAnchorPoint(centre);
        frame->setNormalizedPosition(centre);
        addChild(frame, 0);
    }
    if (engine::Sprite* cloud = engine::Sprite::createWithSpriteFrameName("gpg_savedgames_upload_white.png")) {
        cloud->setScale(2.0f);
        cloud->setTag(iconTag);
        cloud->setNormalizedPosition({0.5f, 0.6f});
        // Ten blinks in ten seconds, repeated until showOutcome() or showCloudCopyKept() stops
        // them.
        cloud->runAction(engine::RepeatForever::create(engine::Blink::create(10.0f, 10)));
        addChild(cloud, 0);
    }
    statusLabel = SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("saving_game"));
    if (statusLabel) {
        statusLabel->setScale(1.5f);
        statusLabel->setNormalizedPosition(centre);
        addChild(statusLabel, 0);
    }
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Both listeners are in place before saveGame() is called, so an answer that comes at once
    // still finds them.
    for (const char* name : {PlayServicesListener::eventSaveOk, PlayServicesListener::eventSaveFailed}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name,
                                                [this](engine::EventCustom* event) { onGameSave(event); }),
            this);
    }
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Back) {
            leave();
        }
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    Config* config = Config::getInstance();
    if (returnTo == RETURN_TO_LEVELS && config->isCloudSaveUnloaded()) {
        showCloudCopyKept();
        return true;
    }
    // Scheduled ahead of the upload so that showOutcome() can cancel it even if the answer arrives
    // during the saveGame() call; the other order could leave a timer running that reports a
    // failure after a success.
    scheduleOnce(
        [this](float) {
            // As far as the player knows the save failed; the next automatic save offers it again.
            Config::getInstance()->unsavedToCloud = true;
            showOutcome(false);
        },
        timeoutKey, answerTimeoutSeconds);
    plugins::GameServices::saveGame(savedGameName, config->getConfBytes(), config->getConfSize());
    return true;
}

void SaveGameScene::onGameSave(engine::EventCustom* event) {
    if (event) {
        // Just two event names are registered, so a name other than the success one means failure.
        showOutcome(event->getEventName() == PlayServicesListener::eventSaveOk);
    }
}

void SaveGameScene::showOutcome(bool saved) {
    answered = true;
    unschedule(timeoutKey);
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        // A blink can be stopped while the icon is hidden, so it is made visible again explicitly.
        cloud->setVisible(true);
    }
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    if (statusLabel) {
        statusLabel->setString(strings->get(saved ? "game_saved" : "failed_to_save_game"));
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    // The button first appears with the outcome; during the wait the back key is the one way out.
    addButton({v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.4f}, OK, strings->get("ok"));
}

void SaveGameScene::showCloudCopyKept() {
    // Since a sign-out reset this device's progress, the cloud copy may be all that is left of
    // the progress before it: an automatic save never replaces it. Loading it, or saving by hand
    // from the settings, lifts the guard.
    answered = true;
    // Nothing was uploaded, so the progress on this device stays marked as missing from the cloud.
    Config::getInstance()->unsavedToCloud = true;
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        cloud->setVisible(true);
    }
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    if (statusLabel) {
        statusLabel->setString(strings->get("cloud_save_kept"));
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    if (engine::ui::RichText* message = engine::ui::RichText::createWithXML(strings->get("cloud_save_kept_message"))) {
        message->setName(keptMessageName);
        message->ignoreContentAdaptWithSize(false);
        // Between the button and the frame's lower edge.
        message->setContentSize({v.width * 0.9f, v.height * 0.09f});
        message->setHorizontalAlignment(engine::ui::RichText::HAlign::Center);
        message->setAnchorPoint(centre);
        // The box is 0.09 of the height around 0.307, so it spans 0.262 to 0.352: above the
        // frame's lower edge at 0.25 and below the button's position at 0.4.
        message->setNormalizedPosition({0.5f, 0.307f});
        addChild(message, 0);
    }
    addButton({v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.4f}, OK, strings->get("ok"));
}

void SaveGameScene::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                              const std::string& text) {
    SceneRecipes::addButton(
        this, size, position, id, text,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
}

void SaveGameScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget || widget->getTag() != OK) {
        return;
    }
    leave();
}

void SaveGameScene::leave() {
    // A second press, for instance during the 0.5 s fade to level selection, must not start
    // another scene change.
    if (left) {
        return;
    }
    engine::Scene* next = nullptr;
    float fade = 0.0f;
    if (returnTo == RETURN_TO_MENU) {
        next = Routes::make(Routes::installed().menu);
    } else if (returnTo == RETURN_TO_SETTINGS) {
        next = Routes::make(Routes::installed().settings);
    } else if (returnTo == RETURN_TO_LEVELS) {
        next = Routes::make(Routes::installed().levelSelection);
        fade = leaveFadeSeconds;
    }
    // Checked before left is set: if no scene could be made, the player stays here and a later
    // press can try again.
    if (!next) {
        return;
    }
    left = true;
    if (!answered) {
        // Left before the answer: until a success says otherwise the cloud copy is behind.
        Config::getInstance()->unsavedToCloud = true;
    }
    Routes::go(next, fade);
}

/*
 * Sends the request for the cloud saved game as the last step of init() and then waits for an
 * answer event or the time-out, whichever comes first. Both end in showOutcome(), which stops the
 * blinking, changes the text and adds the "ok" button. That button and the back key share leave(),
 * which returns to the settings.
 */
#include "src/scenes/LoadGameScene.h"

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
#include "plugins/game_services/GameServices.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
// Names the scheduled time-out, so that showOutcome() can cancel it by the same key.
constexpr const char* timeoutKey = "load_answer_timeout";
} // namespace

engine::Scene* LoadGameScene::createScene() {
    return SceneRecipes::sceneWith(create());
}

LoadGameScene* LoadGameScene::create() {
    return engine::createObject<LoadGameScene>();
}

bool LoadGameScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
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
    if (engine::Sprite* cloud = engine::Sprite::createWithSpriteFrameName("gpg_savedgames_white.png")) {
        cloud->setScale(2.0f);
        // showOutcome() finds the icon again by this tag; no pointer to it is kept.
        cloud->setTag(iconTag);
        cloud->setNormalizedPosition({0.5f, 0.6f});
        // Ten blinks in ten seconds make one a second, repeated until showOutcome() stops the
        // action.
        cloud->runAction(engine::RepeatForever::create(engine::Blink::create(10.0f, 10)));
        addChild(cloud, 0);
    }
    statusLabel = SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("loading_saved_game"));
    // The label is kept as a member because showOutcome() rewrites it. It may be null, and the
    // scene then works without a text.
    if (statusLabel) {
        statusLabel->setScale(1.5f);
        statusLabel->setNormalizedPosition(centre);
        addChild(statusLabel, 0);
    }
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Both answers go to the same handler, which tells them apart by the event's name.
    for (const char* name : {PlayServicesListener::eventLoadOk, PlayServicesListener::eventLoadFailed}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name,
                                                [this](engine::EventCustom* event) { onGameLoad(event); }),
            this);
    }
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Back) {
            leave();
        }
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    // A service that never answers, or answers with nothing (an empty answer after an earlier
    // load of this run is not reported), must not keep the player here.
    scheduleOnce([this](float) { showOutcome(false); }, timeoutKey, answerTimeoutSeconds);
    // Sent only after the listeners and the time-out are in place: an answer that arrived during
    // this call would otherwise find nobody listening.
    plugins::GameServices::loadGame(savedGameName);
    return true;
}

// Any event other than eventLoadOk counts as a failure; a null event is ignored and leaves the
// wait running.
void LoadGameScene::onGameLoad(engine::EventCustom* event) {
    if (event) {
        showOutcome(event->getEventName() == PlayServicesListener::eventLoadOk);
    }
}

void LoadGameScene::showOutcome(bool loaded) {
    // Without this, an answer after 3 seconds would be followed by the failure text when the 15
    // seconds are up.
    unschedule(timeoutKey);
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        // The blinking may be stopped while the icon is hidden, so it is shown again explicitly.
        cloud->setVisible(true);
    }
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    if (statusLabel) {
        statusLabel->setString(strings->get(loaded ? "saved_game_loaded" : "failed_to_load_saved_game"));
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    // The button appears only with the outcome; until then the back key is the player's way out.
    addButton({v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.4f}, OK, strings->get("ok"));
}

void LoadGameScene::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                              const std::string& text) {
    SceneRecipes::addButton(
        this, size, position, id, text,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
}

void LoadGameScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    // The sender must be a node before its tag can be read, and only the end of a touch on the OK
    // widget counts.
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget || widget->getTag() != OK) {
        return;
    }
    leave();
}

void LoadGameScene::leave() {
    // The load is opened from the settings only, and hands back to them.
    if (!left && Routes::go(Routes::make(Routes::installed().settings))) {
        left = true;
    }
}

#include "src/scenes/SaveGameScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RepeatForever.h"
#include "engine/base/Create.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/platform/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "plugins/game_services/GameServices.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
}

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
    if (engine::Sprite* cloud = engine::Sprite::createWithSpriteFrameName("gpg_savedgames_white.png")) {
        cloud->setScale(2.0f);
        cloud->setTag(iconTag);
        cloud->setNormalizedPosition({0.5f, 0.6f});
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
    for (const char* name : {PlayServicesListener::eventSaveOk, PlayServicesListener::eventSaveFailed}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name,
                                                [this](engine::EventCustom* event) { onGameSave(event); }),
            this);
    }
    Config* config = Config::getInstance();
    plugins::GameServices::saveGame(savedGameName, config->getConfBytes(), config->getConfSize());
    return true;
}

void SaveGameScene::onGameSave(engine::EventCustom* event) {
    if (!event) {
        return;
    }
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        cloud->setVisible(true);
    }
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    const bool saved = event->getEventName() == PlayServicesListener::eventSaveOk;
    if (statusLabel) {
        statusLabel->setString(strings->get(saved ? "game_saved" : "failed_to_save_game"));
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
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
    if (returnTo == RETURN_TO_MENU) {
        Routes::go(Routes::make(Routes::installed().menu));
    } else if (returnTo == RETURN_TO_LEVELS) {
        Routes::go(Routes::make(Routes::installed().levelSelection), leaveFadeSeconds);
    }
}

/*
 * Drives a waiting screen from request to exit for scenes that derive from it. initWait must run
 * first, since it stores the transfer that the answer handlers read, and waitForAnswer then starts
 * the clock. An answer event or the time-out goes through showOutcome, which picks the text, to
 * showAnswer, which stops the clock and offers the button. Leaving by button or back key meets in
 * leave, where `answered` decides whether the derived scene hears of an unanswered exit and `left`
 * blocks a second one.
 */
#include "src/scenes/CloudWaitLayer.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RepeatForever.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/platform/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/LocalizedStrings.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr const char* timeoutKey = "cloud_answer_timeout";
} // namespace

bool CloudWaitLayer::initWait(const Transfer& what) {
    if (!engine::Layer::init()) {
        return false;
    }
    transfer = &what;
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
    if (engine::Sprite* cloud = engine::Sprite::createWithSpriteFrameName(SceneRecipes::cloudSavesFrame)) {
        cloud->setScale(2.0f);
        cloud->setTag(iconTag);
        cloud->setNormalizedPosition({0.5f, 0.6f});
        cloud->runAction(engine::RepeatForever::create(engine::Blink::create(10.0f, 10)));
        addChild(cloud, 0);
    }
    // The label is centred in the frame and kept, because showAnswer later replaces its text in
    // place.
    statusLabel = SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get(what.waitingKey));
    if (statusLabel) {
        statusLabel->setScale(1.5f);
        statusLabel->setNormalizedPosition(centre);
        addChild(statusLabel, 0);
    }
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Both events share one handler, which tells them apart by name.
    for (const char* name : {what.succeededEvent, what.failedEvent}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name,
                                                [this](engine::EventCustom* event) { onAnswer(event); }),
            this);
    }
    SceneRecipes::onBackKey(this, [this] { leave(); });
    return true;
}

void CloudWaitLayer::waitForAnswer() {
    scheduleOnce([this](float) { onAnswerOverdue(); }, timeoutKey, answerTimeoutSeconds);
}

void CloudWaitLayer::onAnswerOverdue() {
    // Going through showOutcome also sets `answered`, so leaving after a time-out does not call
    // onLeftUnanswered.
    showOutcome(false);
}

void CloudWaitLayer::onAnswer(engine::EventCustom* event) {
    if (event && transfer) {
        // A name other than succeededEvent counts as failure; with only two names registered, that
        // is failedEvent.
        showOutcome(event->getEventName() == transfer->succeededEvent);
    }
}

void CloudWaitLayer::showOutcome(bool succeeded) {
    if (transfer) {
        showAnswer(
            LocalizedStrings::getInstance()->get(succeeded ? transfer->succeededKey : transfer->failedKey));
    }
}

void CloudWaitLayer::showAnswer(const std::string& text) {
    answered = true;
    // Without this, an answer after 3 seconds would still be followed by the time-out at 15, which
    // would overwrite the text with the failure.
    unschedule(timeoutKey);
    // The blink may have left the cloud hidden.
    if (engine::Node* cloud = getChildByTag(iconTag)) {
        cloud->stopAllActions();
        cloud->setVisible(true);
    }
    if (statusLabel) {
        statusLabel->setString(text);
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    addButton({v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.4f}, OK,
              LocalizedStrings::getInstance()->get("ok"));
}

void CloudWaitLayer::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                               const std::string& text) {
    SceneRecipes::addButton(
        this, size, position, id, text,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
}

void CloudWaitLayer::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    if (type == engine::ui::Widget::TouchEventType::Ended && widget && widget->getTag() == OK) {
        leave();
    }
}

void CloudWaitLayer::leave() {
    if (left) {
        return;
    }
    const Exit to = exitTo();
    // With no scene to go to, `left` stays false, so a later tap or back key asks exitTo again.
    if (!to.next) {
        return;
    }
    // Set before the hook and the scene change, so a repeated call returns at the top.
    left = true;
    if (!answered) {
        onLeftUnanswered();
    }
    Routes::go(to.next, to.fadeSeconds);
}

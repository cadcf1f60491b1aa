/*
 * Builds a one-button notice page and handles its acceptance. The init method stacks a logo, a
 * framed panel, the localised text and the button; a logo, panel or text that cannot be created is
 * skipped and the rest still goes up. The button's touches come back through the lambda in
 * addButton to onTouchEvent, which stores the answer before it changes the scene.
 */
#include "src/scenes/PrivacyScene.h"

#include "engine/base/Create.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"

#include <algorithm>

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr float logoScale = 0.5f;
constexpr float logoY = 0.65f;
constexpr float gap = 12.0f;
} // namespace

engine::Scene* PrivacyScene::createScene() {
    return SceneRecipes::sceneWith(create());
}

PrivacyScene* PrivacyScene::create() {
    return engine::createObject<PrivacyScene>();
}

bool PrivacyScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    LocalizedStrings* strings = LocalizedStrings::getInstance();

    // The text block lays its lines out from its top; that top goes just under the logo, which
    // would otherwise cover the first lines.
    float textTop = 0.7f * v.height;
    if (engine::ui::ImageView* logo =
            engine::ui::ImageView::create("tobrin_logo.png", engine::ui::ImageView::Source::File)) {
        logo->setAnchorPoint(centre);
        logo->setScale(logoScale);
        logo->setNormalizedPosition({0.5f, logoY});
        addChild(logo, 1);
        // The content size is unscaled, hence the factor logoScale. With a visible height of 1000
        // and a logo 300 high, the top is 650 - 75 - 12 = 563. The logo's value is below 0.7 of
        // the height, so that start value holds only without a logo.
        textTop = std::min(textTop, logoY * v.height - logo->getContentSize().height * logoScale / 2 - gap);
    }
    if (engine::ui::Panel* frame = engine::ui::Panel::create()) {
        frame->setBackgroundImage(SceneRecipes::textFrame);
        frame->setContentSize({v.width * 0.9f, v.height * 0.45f});
        frame->setAnchorPoint(centre);
        frame->setNormalizedPosition(centre);
        addChild(frame, 0);
    }
    if (engine::ui::RichText* message = engine::ui::RichText::createWithXML(strings->get("privacy_text"))) {
        message->ignoreContentAdaptWithSize(false);
        message->setContentSize({v.width * 0.8f, v.height * 0.4f});
        message->setAnchorPoint(centre);
        // The anchor is the centre, so half the block's height comes off: a top of 563 and a
        // height of 400 put the centre at 363.
        message->setPosition(v.width / 2, textTop - message->getContentSize().height / 2);
        addChild(message, 1);
    }
    addButton({v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.2f}, ACCEPT, strings->get("accept"));
    return true;
}

void PrivacyScene::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                             const std::string& text) {
    SceneRecipes::addButton(
        this, size, position, id, text,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
}

void PrivacyScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    // The null test stands before getTag because the cast fails for a sender that is not a node.
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget || widget->getTag() != ACCEPT) {
        return;
    }
    engine::Settings* settings = engine::Settings::getInstance();
    settings->setBoolForKey("privacy", true);
    // Flushed before the scene changes, so the answer does not wait for a later write.
    settings->flush();
    Routes::go(Routes::make(Routes::installed().practice), leaveFadeSeconds);
}

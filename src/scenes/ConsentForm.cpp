/*
 * Builds the consent screen and turns a tap into a stored setting and a scene change. init lays
 * out a framed logo and text, the back button, the two choices and, if a choice is already known,
 * a tick. The widgets report to onTouchEvent, which tells them apart by tag; a choice is written
 * and flushed before leave is called. goBack may first redirect `returnTo`, and leave then turns
 * that value into the next scene.
 */
#include "src/scenes/ConsentForm.h"

#include "engine/base/Create.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Text.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr const char* buttonFont = "roboto";
constexpr float buttonFontSize = 22.0f;
// Above the buttons, which are added at 0, so the tick is drawn over the chosen one.
constexpr int tickZ = 10;
} // namespace

engine::Scene* ConsentForm::createScene(RETURN_SCENE_ID target) {
    return SceneRecipes::sceneWith(create(target));
}

ConsentForm* ConsentForm::create(RETURN_SCENE_ID target) {
    return engine::createObject<ConsentForm>(target);
}

bool ConsentForm::init(RETURN_SCENE_ID target) {
    if (!engine::Layer::init()) {
        return false;
    }
    // Kept for leave, which reads it when the form closes.
    returnTo = target;
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    LocalizedStrings* strings = LocalizedStrings::getInstance();

    if (engine::ui::Panel* frame = engine::ui::Panel::create()) {
        frame->setBackgroundImage(SceneRecipes::textFrame);
        const engine::Size frameSize{v.width * 0.9f, v.height * 0.54f};
        frame->setContentSize(frameSize);
        frame->setAnchorPoint(centre);
        frame->setNormalizedPosition({0.5f, 0.63f});
        addChild(frame, 0);
        // From the top: a margin, the maker's logo, a margin, the text (its title first), a margin.
        const float margin = v.height * marginInFrame;
        // Positions in the frame count up from its bottom edge, so the running top starts at the
        // frame's height less one margin. With a visible height of 1000 the frame is 540 high, the
        // margin 20 and textTop 520.
        float textTop = frameSize.height - margin;
        if (engine::ui::ImageView* logo =
                engine::ui::ImageView::create("tobrin_logo.png", engine::ui::ImageView::Source::File)) {
            logo->setAnchorPoint({0.5f, 1.0f});
            logo->setScale(0.5f);
            logo->setPosition(frameSize.width * 0.5f, frameSize.height - margin);
            frame->addChild(logo);
            // The content size is unscaled, hence the factor. Continuing the example, a logo 200
            // high takes 100 at half scale, so textTop falls to 520 - 100 - 20 = 400; the text box
            // of 380 then ends at 20, exactly the bottom margin. A taller logo would push the text
            // into that margin. If the logo cannot be created, the text moves up into its place.
            textTop -= logo->getContentSize().height * logo->getScaleY() + margin;
        }
        if (engine::ui::RichText* message =
                engine::ui::RichText::createWithXML(strings->get("consent_text"))) {
            // Keeps the box at the size set next instead of letting it follow the content, so the
            // text wraps at 0.8 of the visible width.
            message->ignoreContentAdaptWithSize(false);
            message->setContentSize({v.width * 0.8f, v.height * textHeight});
            message->setAnchorPoint({0.5f, 1.0f});
            message->setPosition(frameSize.width * 0.5f, textTop);
            frame->addChild(message);
        }
    }
    addMenuItem({v.width * 0.15f, v.height * 0.084375f}, {0.92f, 0.95f}, BACK, "back.png", centre, 1.0f, "",
                1.0f);
    const engine::Size choice{v.width * 0.9f, v.height * 0.08f};
    addButton(choice, {0.5f, 0.3f}, PERSONALISED, strings->get("pa"));
    addButton(choice, {0.5f, 0.2f}, NON_PERSONALISED, strings->get("npa"));

    // The back key is the back button, the choice unchanged.
    SceneRecipes::onBackKey(this, [this] { goBack(); });

    const int chosen = Config::getInstance()->getConsentChoice();
    // Any other stored value means no choice yet, and the form opens without a tick.
    if (chosen == PERSONALISED || chosen == NON_PERSONALISED) {
        if (engine::Sprite* tick = engine::Sprite::createWithSpriteFrameName(tickFrame)) {
            tick->setAnchorPoint(centre);
            // The heights repeat those of the two buttons above and must change with them.
            tick->setNormalizedPosition({0.13f, chosen == PERSONALISED ? 0.3f : 0.2f});
            addChild(tick, tickZ);
        }
    }
    return true;
}

// The last two parameters are unnamed because they are not used; the recipe gets an empty label
// instead.
void ConsentForm::addMenuItem(const engine::Size& size, const engine::Vec2& position, int id,
                              const std::string& image, const engine::Vec2& imagePosition, float imageScale,
                              const std::string&, float) {
    SceneRecipes::addMenuItem(
        this, size, position, id, image, imagePosition, imageScale, "", 1.0f,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
}

void ConsentForm::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                            const std::string& text) {
    // The recipe is called without picture or label, since the caption added below uses a font of
    // its own.
    SceneRecipes::MenuItem item = SceneRecipes::buildMenuItem(
        size, position, id, "", centre, 1.0f, "", 1.0f,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
    if (!item.panel) {
        return;
    }
    if (engine::ui::Text* caption = engine::ui::Text::create(text, buttonFont, buttonFontSize)) {
        caption->setTextHorizontalAlignment(engine::ui::Text::HAlign::Center);
        caption->setTextVerticalAlignment(engine::ui::Text::VAlign::Top);
        caption->setTextColor(engine::Color3B::white());
        // Anchored at its left edge, so captions of different lengths start at the same x on both
        // buttons.
        caption->setAnchorPoint({0.0f, 0.5f});
        caption->setNormalizedPosition({0.15f, 0.5f});
        // The caption's normalized position is relative to its parent: the frame when the recipe
        // made one, otherwise the panel itself.
        engine::Node* holder = item.frame ? static_cast<engine::Node*>(item.frame) : item.panel;
        holder->addChild(caption);
    }
    addChild(item.panel, 0);
}

void ConsentForm::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    // Only the end of a touch counts; its other phases change nothing.
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget) {
        return;
    }
    engine::Settings* settings = engine::Settings::getInstance();
    switch (widget->getTag()) {
    case BACK:
        goBack();
        break;
    case PERSONALISED:
    case NON_PERSONALISED:
        // The tag is the stored value, so renumbering the enum would change the meaning of choices
        // already saved.
        settings->setIntegerForKey("consent_choice", widget->getTag());
        settings->flush();
        leave();
        break;
    default:
        break;
    }
}

void ConsentForm::goBack() {
    // Back from the settings is back to the settings; from anywhere else it is the main menu.
    if (returnTo != RETURN_TO_SETTINGS) {
        // For example, a form opened with RETURN_TO_LEVELS goes to the menu from here, while a
        // choice calls leave directly and still follows RETURN_TO_LEVELS.
        returnTo = RETURN_TO_MENU;
    }
    leave();
}

void ConsentForm::leave() {
    Routes::go(Routes::back(returnTo));
}

/*
 * Shows the results of a finished run and decides where the player goes next. init receives the
 * figures ready-made, lays them out as rows, and puts either a rating question or a continue
 * button below them, then submits the total score. Touches arrive in onTouchEvent, which records
 * an answer to the rating question and calls leave for the buttons that move on. leave asks
 * chooseExit once, because that call clears the shared mark for unsaved progress, and opens the
 * cloud save or the level selection accordingly.
 */
#include "src/scenes/GameOverScene.h"

#include "engine/actions/Blink.h"
#include "engine/actions/RepeatForever.h"
#include "engine/base/Create.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Scale9Sprite.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/review/ReviewPrompt.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by the numeric value of WeaponType, so the order here must follow that enum.
constexpr std::array<const char*, 4> shipPictures{"ship.png", "multi.png", "tank.png", "ship_boomerang.png"};
constexpr float textScale = 1.5f;
constexpr float valueX = 0.9f;
constexpr float leaveFadeSeconds = 0.5f;
constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr engine::Vec2 middleLeft{0.0f, 0.5f};
constexpr engine::Vec2 middleRight{1.0f, 0.5f};

const char* text(const char* key) {
    return LocalizedStrings::getInstance()->get(key);
}

// Hands back null when the label could not be made; a caller that goes on to use it, as the
// blinking news does, has to check.
engine::LabelAtlas* addLabel(engine::Node* parent, const std::string& content, float scale,
                             const engine::Vec2& anchor, const engine::Vec2& position) {
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(content);
    if (label) {
        label->setScale(scale);
        label->setAnchorPoint(anchor);
        label->setNormalizedPosition(position);
        parent->addChild(label, 0);
    }
    return label;
}

engine::Sprite* addSprite(engine::Node* parent, const char* frame, float scale, const engine::Vec2& anchor,
                          const engine::Vec2& position) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frame);
    if (sprite) {
        sprite->setScale(scale);
        sprite->setAnchorPoint(anchor);
        sprite->setNormalizedPosition(position);
        parent->addChild(sprite, 0);
    }
    return sprite;
}

// Starts with a fixed box of `size`, centred in its parent. Both callers then set a wrap width and
// switch to the content's own size, so the text is centred by its real height.
engine::ui::RichText* makeRichText(const std::string& xml, const engine::Size& size) {
    engine::ui::RichText* rich = engine::ui::RichText::createWithXML(xml);
    if (rich) {
        rich->ignoreContentAdaptWithSize(false);
        rich->setContentSize(size);
        rich->setAnchorPoint(centre);
        rich->setHorizontalAlignment(engine::ui::RichText::HAlign::Center);
        rich->setNormalizedPosition(centre);
    }
    return rich;
}

} // namespace

// Has a side effect: the first call after unsaved progress may answer SaveGame, but a second would
// find the mark cleared and answer LevelSelection.
GameOverScene::Exit GameOverScene::chooseExit() {
    Config* config = Config::getInstance();
    if (!config->unsavedToCloud) {
        return Exit::LevelSelection;
    }
    // The mark is dropped either way: unsaved progress is not offered to the cloud twice.
    config->unsavedToCloud = false;
    // Both are needed: the player's autosave setting, off unless it was turned on, and a signed-in
    // account.
    if (engine::Settings::getInstance()->getBoolForKey("autosave_cloud", false) && config->isSignedIn()) {
        return Exit::SaveGame;
    }
    return Exit::LevelSelection;
}

engine::Scene* GameOverScene::createScene(int score, int livesLeft, int distancePercent, WeaponType weapon,
                                          bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                                          const DesignerOptions& designer) {
    return SceneRecipes::sceneWith(create(score, livesLeft, distancePercent, weapon, nextLevelUnlocked,
                                          starsCollected, noExtraLifeBonus, designer));
}

GameOverScene* GameOverScene::create(int score, int livesLeft, int distancePercent, WeaponType weapon,
                                     bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                                     const DesignerOptions& designer) {
    return engine::createObject<GameOverScene>(score, livesLeft, distancePercent, weapon, nextLevelUnlocked,
                                               starsCollected, noExtraLifeBonus, designer);
}

bool GameOverScene::init(int score, int livesLeft, int distancePercent, WeaponType weapon,
                         bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                         const DesignerOptions& designer) {
    if (!engine::Layer::init()) {
        return false;
    }
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    Config* config = Config::getInstance();

    if (engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground()) {
        addChild(galaxy, 0);
    }
    addSprite(this, "title.png", 1.0f, centre, {0.5f, 0.9f});
    // The rows and the buttons take the rest: toasts go under the title, above the news of a level.
    SceneRecipes::addToastPlace(this, {0.5f, toastHeight});
    if (nextLevelUnlocked) {
        if (engine::LabelAtlas* unlocked =
                addLabel(this, text("next_level_unlocked"), 2.0f, centre, {0.5f, 0.76f})) {
            // Five blinks in five seconds, repeated for as long as the label runs the action.
            unlocked->runAction(engine::RepeatForever::create(engine::Blink::create(5.0f, 5)));
        }
    }

    // Rows stand 0.06 of the height apart, from 0.68 down to 0.38. The two with a picture at x 0.1
    // start their text at 0.2 to clear it; the others start at 0.1.
    addSprite(this, "star.png", 0.5f, middleLeft, {0.1f, 0.68f});
    // The right column shows what the stars are worth: 12 stars read "* 12" and 12000. These
    // products are for display only; `score` is shown as passed in and not recomputed from them.
    addRow(0.68f, "* " + std::to_string(starsCollected), std::to_string(starsCollected * 1000), 0.2f);
    const auto weaponIndex = static_cast<size_t>(weapon);
    // A value beyond the table falls back to the first picture instead of reading past the end.
    addSprite(this, shipPictures[weaponIndex < shipPictures.size() ? weaponIndex : 0], 0.5f, middleLeft,
              {0.1f, 0.62f});
    // Each life left is shown as 3000, so 2 lives read "* 2" and 6000.
    addRow(0.62f, "* " + std::to_string(livesLeft), std::to_string(livesLeft * 3000), 0.2f);
    addRow(0.56f, text("no_extralife_score"), std::to_string(noExtraLifeBonus), 0.1f);
    addRow(0.50f, text("score"), std::to_string(score), 0.1f);
    // The larger of the two covers a stored best that does not yet include this run: a score of
    // 5000 against a stored 4200 shows 5000, against 6000 it shows 6000.
    addRow(0.44f, text("hiscore"), std::to_string(std::max(score, config->getBs(config->currentLevel))),
           0.1f);
    addRow(0.38f, text("distance"), std::to_string(distancePercent) + "%", 0.1f);

    // The question is put only after a run that unlocked a level, and only until it is answered:
    // the setting counts as true while unset, and either answer turns it off.
    if (nextLevelUnlocked && engine::Settings::getInstance()->getBoolForKey("review", true)) {
        const engine::Size panelSize{visible.width * 0.9f, visible.height * 0.12f};
        engine::ui::Panel* panel = engine::ui::Panel::create();
        panel->setBackgroundImage(SceneRecipes::textFrame);
        panel->setContentSize(panelSize);
        panel->setAnchorPoint(centre);
        // The panel covers heights 0.19 to 0.31, between the last row at 0.38 and the buttons,
        // whose tops are at 0.16. Changing one of these means checking the others.
        panel->setNormalizedPosition({0.5f, 0.25f});
        panel->setTag(tagRatingPanel);
        // The message takes the height of its lines and stands at the panel's centre, in the
        // middle of the room above the buttons whatever the language's line count.
        if (engine::ui::RichText* message = makeRichText(text("review_message"), panelSize)) {
            // On a screen 1000 wide the panel is 900 and the lines wrap at 810.
            message->setWrapWidth(panelSize.width * 0.9f);
            message->ignoreContentAdaptWithSize(true);
            panel->addChild(message);
        }
        addChild(panel, 0);
        const engine::Size buttonSize{visible.width * 0.4f, visible.height * 0.08f};
        // Each button is 0.4 wide, so the pair spans 0.05 to 0.45 and 0.55 to 0.95 of the width.
        addButton(buttonSize, {0.25f, 0.12f}, REVIEW_NO, text("review_no"), true);
        addButton(buttonSize, {0.75f, 0.12f}, REVIEW_YES, text("review_yes"), true);
    } else {
        addButton({visible.width * 0.7f, visible.height * 0.08f}, {0.5f, 0.2f}, CONTINUE, text("continue"),
                  false);
    }

    // A run whose ship could not be hit goes on no leaderboard.
    if (!designer.invulnerable) {
        // Sends the total held by Config, not this run's `score`, and does so while the screen is
        // built, so it does not depend on how the player leaves.
        plugins::GameServices::submitScore(leaderboard, config->getTotalScore());
    }
    // The back key leaves as the continue button does (the rating question left unanswered).
    SceneRecipes::onBackKey(this, [this] { leave(); });
    return true;
}

// The left text grows rightwards from textX and the right one leftwards from valueX, so the values
// line up at their right edge whatever their length.
void GameOverScene::addRow(float y, const std::string& left, const std::string& right, float textX) {
    addLabel(this, left, textScale, middleLeft, {textX, y});
    addLabel(this, right, textScale, middleRight, {valueX, y});
}

// `richText` chooses between a wrapping caption, used for the two rating answers, and a single
// bitmap label at scale 1, used for continue.
void GameOverScene::addButton(const engine::Size& size, const engine::Vec2& position, int id,
                              const std::string& caption, bool richText) {
    SceneRecipes::MenuItem item = SceneRecipes::buildMenuItem(
        size, position, id, "", centre, 1.0f, "", 1.0f,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); });
    // Without a panel there is nothing to hold the caption or take touches, so no button is added.
    if (!item.panel) {
        return;
    }
    // The caption is centred by normalized position, so it goes into the frame when there is one
    // and into the panel otherwise.
    engine::Node* holder = item.frame ? static_cast<engine::Node*>(item.frame) : item.panel;
    if (richText) {
        // The caption takes the height of its lines, wrapped at 0.9 of the button's width, and
        // stands at the button's centre as the bitmap labels of the other buttons do.
        if (engine::ui::RichText* rich = makeRichText(caption, {size.width * 0.9f, size.height * 0.9f})) {
            rich->setWrapWidth(size.width * 0.9f);
            rich->ignoreContentAdaptWithSize(true);
            holder->addChild(rich);
        }
    } else {
        addLabel(holder, caption, 1.0f, centre, centre);
    }
    addChild(item.panel, 0);
}

void GameOverScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    // Acts when the touch ends; the earlier phases of the same tap pass through here without
    // effect.
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget) {
        return;
    }
    engine::Settings* settings = engine::Settings::getInstance();
    switch (widget->getTag()) {
    case REVIEW_YES:
        // Stored and flushed before the prompt is shown, so the question counts as answered
        // whatever happens in the prompt.
        settings->setBoolForKey("review", false);
        settings->flush();
        plugins::ReviewPrompt::show();
        break;
    case REVIEW_NO:
        settings->setBoolForKey("review", false);
        settings->flush();
        leave();
        break;
    case CONTINUE:
        leave();
        break;
    default:
        break;
    }
}

void GameOverScene::leave() {
    // A second tap before the scene change takes effect must not read the cleared cloud mark.
    if (leaving) {
        return;
    }
    // Set before chooseExit and never reset, so one instance of this scene changes scene at most
    // once.
    leaving = true;
    const Routes& routes = Routes::installed();
    if (chooseExit() == Exit::SaveGame) {
        // RETURN_TO_LEVELS is handed to the save scene as its return target. This route takes the
        // default transition, while the direct way to the levels fades over half a second.
        Routes::go(Routes::make(routes.saveGame, Routes::RETURN_TO_LEVELS));
        return;
    }
    Routes::go(Routes::make(routes.levelSelection), leaveFadeSeconds);
}

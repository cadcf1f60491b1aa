/*
 * Builds the level list as a table over the lower 90% of the screen, with a title and a back
 * button in the strip above it. The layer is both data source and delegate: the table asks it for
 * the number, size and content of its rows, and a touched row ends up in cellTouched(). The level
 * count comes from TimelineLoader, the locks and best scores from Config. Choosing an open level
 * stores it in Config and leads to ship selection, while the back button and the back key lead to
 * the menu.
 */
#include "src/scenes/LevelSelectionLayer.h"

#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"

#include <string>

// Shared by all layers of this class and 0 until init() has worked it out, so it holds no usable
// height before the first layer is built.
int LevelSelectionLayer::cellHeight = 0;

namespace {

constexpr float nameScale = 1.5f;
constexpr float scoreScale = 1.0f;
constexpr engine::Vec2 centre{0.5f, 0.5f};

engine::Scene* menuScene() {
    return Routes::make(Routes::installed().menu);
}

} // namespace

engine::Scene* LevelSelectionLayer::createScene() {
    return SceneRecipes::sceneWith(create());
}

LevelSelectionLayer* LevelSelectionLayer::create() {
    return engine::createObject<LevelSelectionLayer>();
}

// The index counts from 0 and the shown number from 1: index 0 gives "LEVEL 1", index 11 gives
// "LEVEL 12".
std::string LevelSelectionLayer::levelName(int index) {
    return "LEVEL " + std::to_string(index + 1);
}

bool LevelSelectionLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    leaving = false;
    if (engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground()) {
        addChild(galaxy, 0);
    }
    createHUD();

    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // Set before the table exists, because cellSizeForIndex() and fillCell() read it whenever the
    // table asks for rows. The cast drops the fraction: a visible height of 960 gives 864 / 5 =
    // 172.8, so 172, and five rows take 860 of the table's 864 points.
    cellHeight = static_cast<int>(0.9f * visible.height / 5.0f);

    table = engine::ui::TableView::create(this, {visible.width, visible.height * 0.9f});
    if (table) {
        table->setDelegate(this);
        table->setTag(tagTable);
        table->setDirection(engine::ui::ScrollView::Direction::Vertical);
        table->setFillOrder(engine::ui::TableView::FillOrder::TopDown);
        table->setBounceEnabled(false);
        table->setAnchorPoint({0.0f, 0.0f});
        table->setPosition(0.0f, 0.0f);
        addChild(table, 0);
        // Comes last, when the direction, fill order and delegate are set, so that the rows are
        // laid out by them.
        table->reloadData();
    }

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) { onKeyReleased(key, event); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

void LevelSelectionLayer::createHUD() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float h = visible.height * 0.1f;

    // The title is narrower by h so that the square back button fits beside it: on a 640 x 960
    // screen h is 96, the title is 544 wide and the button takes the remaining 96.
    if (engine::ui::Panel* title = SceneRecipes::createFramedPanel({visible.width - h, h})) {
        title->setTag(tagTitle);
        title->setAnchorPoint({0.0f, 1.0f});
        title->setNormalizedPosition({0.0f, 1.0f});
        if (engine::LabelAtlas* label =
                SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("level_select"))) {
            label->setScale(nameScale);
            label->setAnchorPoint(centre);
            label->setNormalizedPosition(centre);
            title->addChild(label);
        }
        // The levels fill the screen below: toasts go over the title, inside its frame.
        SceneRecipes::addToastPlace(title, centre, SceneRecipes::toastRoomIn(title->getContentSize()));
        addChild(title);
    }

    if (engine::ui::Panel* back = SceneRecipes::createFramedPanel({h, h})) {
        // The tag is how onTouchEvent() recognises the button.
        back->setTag(BACK);
        back->setAnchorPoint({1.0f, 1.0f});
        back->setNormalizedPosition({1.0f, 1.0f});
        back->setTouchEnabled(true);
        back->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onTouchEvent(sender, type);
        });
        if (engine::Sprite* arrow = engine::Sprite::createWithSpriteFrameName("back.png")) {
            arrow->setAnchorPoint(centre);
            arrow->setNormalizedPosition(centre);
            back->addChild(arrow);
        }
        addChild(back);
    }
}

// Reacts only when the touch ends on the widget, so a press or a move does nothing. If the menu
// scene cannot be made, the list stays on screen.
void LevelSelectionLayer::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::Ended) {
        return;
    }
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node && node->getTag() == BACK) {
        if (engine::Scene* menu = menuScene()) {
            engine::Director::getInstance()->replaceScene(menu);
        }
    }
}

void LevelSelectionLayer::onKeyReleased(engine::KeyCode key, engine::Event*) {
    // Once cellTouched() has asked for ship selection, the back key is ignored, so it cannot
    // replace that scene change with one to the menu.
    if (key != engine::KeyCode::Back || leaving) {
        return;
    }
    if (engine::Scene* menu = menuScene()) {
        engine::Director::getInstance()->replaceScene(menu, backFadeSeconds);
    }
}

int LevelSelectionLayer::numberOfCells(engine::ui::TableView&) {
    return TimelineLoader::getInstance()->getNbLevels();
}

engine::Size LevelSelectionLayer::cellSizeForIndex(engine::ui::TableView&, int) {
    return {getContentSize().width, static_cast<float>(cellHeight)};
}

engine::ui::TableViewCell* LevelSelectionLayer::cellAtIndex(engine::ui::TableView& view, int index) {
    // A cell that the table no longer needs is taken first, and a new one is created only if there
    // is none. Both kinds go through fillCell(), so nothing of the level shown before remains.
    engine::ui::TableViewCell* cell = view.dequeueCell();
    if (!cell) {
        cell = engine::ui::TableViewCell::create();
        if (!cell) {
            return nullptr;
        }
    }
    fillCell(cell, index);
    return cell;
}

void LevelSelectionLayer::fillCell(engine::ui::TableViewCell* cell, int index) {
    // A reused cell showed another level: its pieces are built again for this one.
    cell->removeAllChildren();
    engine::ui::Panel* panel =
        SceneRecipes::createFramedPanel({getContentSize().width, static_cast<float>(cellHeight)});
    // Without a panel the cell stays empty, but cellAtIndex() still returns it, so the row keeps
    // its place and its index.
    if (!panel) {
        return;
    }
    panel->setTag(tagCellPanel);
    panel->setPosition(0.0f, 0.0f);
    // The table darkens the cell under the finger; the row's frame and texts darken with it.
    panel->setCascadeColorEnabled(true);

    Config* config = Config::getInstance();
    // The same getLe() test decides the look here and the refusal in cellTouched(); the two must
    // agree, or a row would look open and not react.
    const bool locked = config->getLe(index);
    engine::LabelAtlas* name = SceneRecipes::createBitmapLabel(
        locked ? std::string(LocalizedStrings::getInstance()->get("locked")) : levelName(index));
    if (name) {
        name->setTag(tagCellName);
        name->setScale(nameScale);
        name->setAnchorPoint(centre);
        name->setNormalizedPosition(centre);
        panel->addChild(name);
    }
    // A locked row gets the grey frame and no score. An open one gets a score line only from 1
    // upwards, so a best score of 0 leaves just the level name.
    if (locked) {
        panel->setBackgroundImageColor({lockedGrey, lockedGrey, lockedGrey});
    } else if (const int best = config->getBs(index); best >= 1) {
        if (engine::LabelAtlas* score = SceneRecipes::createBitmapLabel("HISCORE " + std::to_string(best))) {
            score->setTag(tagCellScore);
            score->setScale(scoreScale);
            score->setAnchorPoint(centre);
            score->setNormalizedPosition({0.5f, 0.3f});
            panel->addChild(score);
        }
    }
    cell->addChild(panel);
}

void LevelSelectionLayer::cellTouched(engine::ui::TableView&, engine::ui::TableViewCell& cell) {
    const int index = cell.getIndex();
    // Further touches are dropped once a scene change is under way, and a negative index stands
    // for no level.
    if (leaving || index < 0) {
        return;
    }
    Config* config = Config::getInstance();
    if (config->getLe(index)) {
        return;
    }
    // Stored before the next scene is made, so the choice is already in Config while ship
    // selection is being built.
    config->currentLevel = index;
    engine::Scene* next = Routes::make(Routes::installed().shipSelection);
    if (!next) {
        return;
    }
    // Set only after the scene was made: if that fails, the list still accepts touches and the
    // back key.
    leaving = true;
    engine::Director::getInstance()->replaceScene(next);
}

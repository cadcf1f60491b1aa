/*
 * Lists the ships in a scrolling table under a header and starts the game with the one the player
 * taps. init() builds the header, works out the row height and then creates the table, which calls
 * back into this layer for the number, size and content of its rows. A row's index ties these
 * together: it picks the entry in gametables::weapons and, on a tap, becomes the WeaponType handed
 * to the game route. The leaving flag, set on the first tap, shuts out further taps and both ways
 * back while the chosen row blinks.
 */
#include "src/scenes/ShipSelectionLayer.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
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
#include "src/common/Routes.h"
#include "src/game/GameTables.h"
#include "src/common/SceneRecipes.h"

#include <string>

// Shared by all instances and recomputed in init() from the visible height; cellSizeForIndex() and
// fillCell() both read it, so the row and its panel have the same height.
int ShipSelectionLayer::cellHeight = 0;

namespace {

constexpr float textScale = 1.5f;
constexpr engine::Vec2 centre{0.5f, 0.5f};

// Centres the sprite on a position given as fractions of the parent. When the sprite cannot be
// created, nothing is added and null is returned.
engine::Sprite* addSprite(engine::Node* parent, const char* frame, float scale,
                          const engine::Vec2& position) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frame);
    if (sprite) {
        sprite->setScale(scale);
        sprite->setAnchorPoint(centre);
        sprite->setNormalizedPosition(position);
        parent->addChild(sprite);
    }
    return sprite;
}

} // namespace

engine::Scene* ShipSelectionLayer::createScene() {
    return SceneRecipes::sceneWith(create());
}

ShipSelectionLayer* ShipSelectionLayer::create() {
    return engine::createObject<ShipSelectionLayer>();
}

bool ShipSelectionLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    leaving = false;
    if (engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground()) {
        addChild(galaxy, 0);
    }
    createHUD();

    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // A quarter of the table's height, so four rows fit in view: with 1000 visible the table is
    // 900 high and a row 225. The cast drops fractions, so 1110 gives 249 rather than 249.75. It
    // must come before the table is filled.
    cellHeight = static_cast<int>(0.9f * visible.height * 0.25f);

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
        // Comes after the delegate, direction and fill order are set, since loading asks this
        // layer for its cells.
        table->reloadData();
    }

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) { onKeyReleased(key, event); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

void ShipSelectionLayer::createHUD() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // The header strip is the tenth of the height that the table leaves free. The back panel is a
    // square of that height and the bar takes the rest of the width: at 600 by 1000 they are 100
    // and 500 wide.
    const float h = visible.height * 0.1f;
    if (engine::ui::Panel* back = SceneRecipes::createFramedPanel({h, h})) {
        back->setTag(tagBack);
        back->setAnchorPoint({1.0f, 1.0f});
        back->setNormalizedPosition({1.0f, 1.0f});
        back->setTouchEnabled(true);
        back->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onTouchEvent(sender, type);
        });
        addSprite(back, "back.png", 1.0f, centre);
        addChild(back);
    }
    engine::ui::Panel* bar = SceneRecipes::createFramedPanel({visible.width - h, h});
    if (!bar) {
        return;
    }
    bar->setTag(tagHeader);
    bar->setAnchorPoint({0.0f, 1.0f});
    bar->setNormalizedPosition({0.0f, 1.0f});
    // The ships fill the screen below: toasts go over the header, inside its frame.
    SceneRecipes::addToastPlace(bar, {0.5f, 0.5f}, SceneRecipes::toastRoomIn(bar->getContentSize()));
    addSprite(bar, "star.png", 0.6f, {0.1f, 0.5f});
    // Read once: the balance shown is the one the player arrived with.
    if (engine::LabelAtlas* stars =
            SceneRecipes::createBitmapLabel(std::to_string(Config::getInstance()->getSrats()))) {
        stars->setTag(tagStars);
        stars->setScale(textScale);
        // Anchored at its left edge, so a longer number grows to the right, away from the star.
        stars->setAnchorPoint({0.0f, 0.5f});
        stars->setNormalizedPosition({0.15f, 0.5f});
        bar->addChild(stars);
    }
    if (engine::LabelAtlas* title =
            SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("player_select"))) {
        title->setScale(textScale);
        title->setAnchorPoint(centre);
        title->setNormalizedPosition({0.65f, 0.5f});
        bar->addChild(title);
    }
    addChild(bar);
}

void ShipSelectionLayer::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key != engine::KeyCode::Back || leaving) {
        return;
    }
    // Where the back button leads.
    Routes::go(Routes::make(Routes::installed().levelSelection), fadeSeconds);
}

void ShipSelectionLayer::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (type != engine::ui::Widget::TouchEventType::Ended || !node || node->getTag() != tagBack || leaving) {
        return;
    }
    Routes::go(Routes::make(Routes::installed().levelSelection));
}

int ShipSelectionLayer::numberOfCells(engine::ui::TableView&) {
    return shipCount;
}

engine::Size ShipSelectionLayer::cellSizeForIndex(engine::ui::TableView&, int) {
    return {getContentSize().width, static_cast<float>(cellHeight)};
}

engine::ui::TableViewCell* ShipSelectionLayer::cellAtIndex(engine::ui::TableView& view, int index) {
    // A cell that has scrolled out of view is reused when the table has one; otherwise a new one
    // is created.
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

void ShipSelectionLayer::fillCell(engine::ui::TableViewCell* cell, int index) {
    // A reused cell is built again, so it always shows the ship of its new row.
    cell->removeAllChildren();
    // Checked before the index is used on the table; a row out of range stays empty.
    if (index < 0 || index >= shipCount) {
        return;
    }
    // The row number indexes the table directly and cellTouched() casts the same number to
    // WeaponType, so the order of the entries and the enum's values have to agree; reordering one
    // alone would show one ship and start the game with another.
    const gametables::WeaponInfo& entry = gametables::weapons[static_cast<size_t>(index)];
    engine::ui::Panel* panel =
        SceneRecipes::createFramedPanel({getContentSize().width, static_cast<float>(cellHeight)});
    if (!panel) {
        return;
    }
    panel->setTag(tagCellPanel);
    panel->setPosition(0.0f, 0.0f);
    // The table darkens the cell under the finger; the row's frame and texts darken with it.
    panel->setCascadeColorEnabled(true);
    if (engine::LabelAtlas* name = SceneRecipes::createBitmapLabel(entry.name)) {
        name->setTag(tagCellName);
        name->setScale(textScale);
        name->setAnchorPoint(centre);
        name->setNormalizedPosition({0.65f, 0.5f});
        panel->addChild(name);
    }
    addSprite(panel, entry.shipImage, 1.0f, {0.25f, 0.3f});
    addSprite(panel, entry.icon, 1.6f, {0.25f, 0.65f});
    cell->addChild(panel);
}

void ShipSelectionLayer::cellTouched(engine::ui::TableView&, engine::ui::TableViewCell& cell) {
    const int index = cell.getIndex();
    if (leaving || index < 0 || index >= shipCount) {
        return;
    }
    leaving = true;
    const auto weapon = static_cast<WeaponType>(index);
    cell.runAction(engine::Sequence::create(
        engine::Blink::create(blinkSeconds, blinks), engine::CallFunc::create([weapon] {
            // Runs when the blink has finished: the weapon was fixed at the tap, while
            // currentLevel is read only now.
            Routes::go(Routes::make(Routes::installed().game, Config::getInstance()->currentLevel, weapon),
                       fadeSeconds);
        })));
}

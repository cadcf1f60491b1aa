/*
 * Builds the ship choice from the hooks that SelectionLayer calls: one fills the header bar, one
 * fills a row, one answers a touch. The recipe passed to initSelection in init tells the base
 * class which tags, row height and back route to use. A single index ties the rest together: it is
 * the row on screen, the entry in the weapon table and the WeaponType handed to the game. After a
 * touch, the leaving flag is set first and the route change waits for the blink to end.
 */
#include "src/scenes/ShipSelectionLayer.h"

#include "engine/actions/Blink.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Create.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TableViewCell.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/game/GameTables.h"

#include <algorithm>
#include <string>

namespace {

constexpr float textScale = 1.5f;
constexpr engine::Vec2 centre{0.5f, 0.5f};
// The title's centre, of the bar's width, and the least room, in points, between the title and
// the balance on one side and the bar's edge on the other (its rim takes a few of them).
constexpr float titleX = 0.65f;
constexpr float titleMargin = 20.0f;
// A quarter of the table per ship: the four fill it.
constexpr SelectionLayer::Recipe ships{ShipSelectionLayer::tagTable,
                                       ShipSelectionLayer::tagHeader,
                                       ShipSelectionLayer::tagBack,
                                       ShipSelectionLayer::tagCellPanel,
                                       4.0f,
                                       &Routes::levelSelection};

engine::Sprite* addSprite(engine::Node* parent, const char* frame, float scale,
                          const engine::Vec2& position) {
    // A null sprite adds nothing to the parent and is returned as null, so a row or bar without
    // one picture still gets its other parts.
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
    return initSelection(ships);
}

void ShipSelectionLayer::fillHeader(engine::ui::Panel* bar) {
    const engine::Size size = bar->getContentSize();
    addSprite(bar, "star.png", 0.6f, {0.1f, 0.5f});
    // Read once: the balance shown is the one the player arrived with.
    float balanceRight = 0.0f;
    if (engine::LabelAtlas* stars =
            SceneRecipes::createBitmapLabel(std::to_string(Config::getInstance()->getSrats()))) {
        stars->setTag(tagStars);
        stars->setScale(textScale);
        stars->setAnchorPoint({0.0f, 0.5f});
        stars->setNormalizedPosition({0.15f, 0.5f});
        bar->addChild(stars);
        // The content size is the unscaled one, hence the factor. The left anchor makes this sum
        // the balance's right end: on a bar 540 wide, a balance 40 wide ends at 81 + 60 = 141.
        // Without a balance it stays 0.
        balanceRight = 0.15f * size.width + stars->getContentSize().width * textScale;
    }
    engine::LabelAtlas* title =
        SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("player_select"));
    if (!title) {
        return;
    }
    title->setTag(tagTitle);
    // Centred where it stands in every language; as wide as the room on its narrower side allows.
    const float centreX = titleX * size.width;
    // The title is centred, so the narrower side limits both halves. With the bar and balance
    // above, the centre is at 351, the right side leaves 169, the left 190, and 169 counts.
    const float halfRoom = std::min(size.width - titleMargin - centreX, centreX - balanceRight - titleMargin);
    const float width = title->getContentSize().width;
    // With 169 of half room, a title 300 wide gets 338 / 300, about 1.13, while one 200 wide would
    // get 1.69 and is held at titleScale. Negative room ends at scale 0, and a zero width is never
    // divided by.
    title->setScale(width > 0.0f ? std::clamp(2.0f * halfRoom / width, 0.0f, titleScale) : titleScale);
    title->setAnchorPoint(centre);
    title->setNormalizedPosition({titleX, 0.5f});
    bar->addChild(title);
}

int ShipSelectionLayer::numberOfCells(engine::ui::TableView&) {
    return shipCount;
}

void ShipSelectionLayer::fillRow(engine::ui::Panel* row, int index) {
    if (index < 0 || index >= shipCount) {
        return;
    }
    const gametables::WeaponInfo& entry = gametables::weapons[static_cast<size_t>(index)];
    if (engine::LabelAtlas* name = SceneRecipes::createBitmapLabel(entry.name)) {
        name->setTag(tagCellName);
        name->setScale(textScale);
        name->setAnchorPoint(centre);
        name->setNormalizedPosition({0.65f, 0.5f});
        row->addChild(name);
    }
    addSprite(row, entry.shipImage, 1.0f, {0.25f, 0.3f});
    addSprite(row, entry.icon, 1.6f, {0.25f, 0.65f});
}

void ShipSelectionLayer::cellTouched(engine::ui::TableView&, engine::ui::TableViewCell& cell) {
    const int index = cell.getIndex();
    // The leaving check drops a second touch during the blink, which would otherwise queue a
    // second scene change.
    if (isLeaving() || index < 0 || index >= shipCount) {
        return;
    }
    setLeaving();
    const auto weapon = static_cast<WeaponType>(index);
    // The weapon is captured by value because the callback runs after this method has returned.
    // The level is read only then, when the blink is over.
    cell.runAction(engine::Sequence::create(
        engine::Blink::create(blinkSeconds, blinks), engine::CallFunc::create([weapon] {
            Routes::go(Routes::make(Routes::installed().game, Config::getInstance()->currentLevel, weapon),
                       fadeSeconds);
        })));
}

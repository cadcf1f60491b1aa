/*
 * Builds a scrolling selection screen whose contents come from a derived class. The initSelection
 * method stores the recipe, builds the header and then a table that has this layer as both data
 * source and delegate. The table asks back through cellSizeForIndex and cellAtIndex, while
 * fillHeader and fillRow supply the content. The back button and the back key meet in goBack,
 * which differs only in the fade it is given.
 */
#include "src/scenes/SelectionLayer.h"

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/app/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewCell.h"
#include "src/common/SceneRecipes.h"

namespace {
constexpr engine::Vec2 centre{0.5f, 0.5f};
} // namespace

bool SelectionLayer::initSelection(const Recipe& what) {
    if (!engine::Layer::init()) {
        return false;
    }
    // Set before createHUD, which reads the header and back tags from it.
    recipe = &what;
    leaving = false;
    if (engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground()) {
        addChild(galaxy, 0);
    }
    createHUD();

    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // For a visible height of 1000 and 7 rows on screen, 900 / 7 = 128.57 becomes 128. It is
    // computed before the table exists because the size and cell callbacks read it.
    cellHeight = static_cast<int>(tableHeight * visible.height / what.rowsOnScreen);
    table = engine::ui::TableView::create(this, {visible.width, visible.height * tableHeight});
    if (table) {
        table->setDelegate(this);
        table->setTag(what.tableTag);
        table->setDirection(engine::ui::ScrollView::Direction::Vertical);
        table->setFillOrder(engine::ui::TableView::FillOrder::TopDown);
        table->setBounceEnabled(false);
        table->setAnchorPoint({0.0f, 0.0f});
        table->setPosition(0.0f, 0.0f);
        addChild(table, 0);
        // Comes after the delegate, direction and fill order are set, so the rows are laid out
        // with them.
        table->reloadData();
    }

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) { onKeyReleased(key, event); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

void SelectionLayer::createHUD() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float h = visible.height * headerHeight;
    // The bar leaves a square of side h free at its right for the back button: on a 600 by 1000
    // screen, the bar is 500 by 100 and the button 100 by 100.
    if (engine::ui::Panel* bar = SceneRecipes::createFramedPanel({visible.width - h, h})) {
        bar->setTag(recipe->headerTag);
        bar->setAnchorPoint({0.0f, 1.0f});
        bar->setNormalizedPosition({0.0f, 1.0f});
        fillHeader(bar);
        // The rows fill the screen below: toasts go over the title, inside its frame.
        SceneRecipes::addToastPlace(bar, centre, SceneRecipes::toastRoomIn(bar->getContentSize()));
        addChild(bar);
    }
    if (engine::ui::Panel* back = SceneRecipes::createFramedPanel({h, h})) {
        back->setTag(recipe->backTag);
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

void SelectionLayer::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (type == engine::ui::Widget::TouchEventType::Ended && node && node->getTag() == recipe->backTag) {
        goBack(0.0f);
    }
}

void SelectionLayer::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key == engine::KeyCode::Back) {
        goBack(backFadeSeconds);
    }
}

void SelectionLayer::goBack(float fadeSeconds) {
    // The recipe is null until initSelection has run, and there is no route to take before that.
    if (!leaving && recipe) {
        // The recipe holds a pointer to a member of the route table, applied here to the installed
        // routes. The destination is therefore looked up at the moment of leaving, not when the
        // layer is built.
        Routes::go(Routes::make(Routes::installed().*recipe->back), fadeSeconds);
    }
}

// The index is ignored because the rows share one height; it must stay equal to the panel height
// used in cellAtIndex, or rows would overlap or leave gaps.
engine::Size SelectionLayer::cellSizeForIndex(engine::ui::TableView&, int) {
    return {getContentSize().width, static_cast<float>(cellHeight)};
}

engine::ui::TableViewCell* SelectionLayer::cellAtIndex(engine::ui::TableView& view, int index) {
    engine::ui::TableViewCell* cell = view.dequeueCell();
    if (!cell) {
        cell = engine::ui::TableViewCell::create();
        if (!cell) {
            return nullptr;
        }
    }
    // A reused cell showed another row: its pieces are built again for this one.
    cell->removeAllChildren();
    engine::ui::Panel* row =
        SceneRecipes::createFramedPanel({getContentSize().width, static_cast<float>(cellHeight)});
    if (!row) {
        // Without a panel the row stays blank, but the table still gets a cell for this index.
        return cell;
    }
    row->setTag(recipe->rowTag);
    row->setPosition(0.0f, 0.0f);
    // The table darkens the cell under the finger; the row's frame and texts darken with it.
    row->setCascadeColorEnabled(true);
    fillRow(row, index);
    cell->addChild(row);
    return cell;
}

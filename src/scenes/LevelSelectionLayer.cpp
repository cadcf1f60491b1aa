/*
 * Fills the shared selection screen with a row per level and turns a tap on an unlocked row into
 * the choice of that level. init hands the levels recipe to initSelection; the overrides then
 * supply the title, the number of rows, the content of a row and the reaction to a tap. Locks and
 * best scores are read from Config while a row is filled, and the choice reaches the next scene
 * through Config's currentLevel.
 */
#include "src/scenes/LevelSelectionLayer.h"

#include "engine/base/Create.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TableViewCell.h"
#include "src/common/Routes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/data/TimelineLoader.h"

#include <string>

namespace {

constexpr float nameScale = 1.5f;
constexpr float scoreScale = 1.0f;
constexpr engine::Vec2 centre{0.5f, 0.5f};
// Five rows fill the table: all levels of a five-level file show at once.
constexpr SelectionLayer::Recipe levels{LevelSelectionLayer::tagTable,
                                        LevelSelectionLayer::tagTitle,
                                        LevelSelectionLayer::BACK,
                                        LevelSelectionLayer::tagCellPanel,
                                        5.0f,
                                        &Routes::menu};

} // namespace

engine::Scene* LevelSelectionLayer::createScene() {
    return SceneRecipes::sceneWith(create());
}

LevelSelectionLayer* LevelSelectionLayer::create() {
    return engine::createObject<LevelSelectionLayer>();
}

std::string LevelSelectionLayer::levelName(int index) {
    // Indices start at 0, shown numbers at 1: index 4 gives "LEVEL 5".
    return "LEVEL " + std::to_string(index + 1);
}

bool LevelSelectionLayer::init() {
    return initSelection(levels);
}

void LevelSelectionLayer::fillHeader(engine::ui::Panel* bar) {
    if (engine::LabelAtlas* label =
            SceneRecipes::createBitmapLabel(LocalizedStrings::getInstance()->get("level_select"))) {
        label->setScale(nameScale);
        label->setAnchorPoint(centre);
        label->setNormalizedPosition(centre);
        bar->addChild(label);
    }
}

int LevelSelectionLayer::numberOfCells(engine::ui::TableView&) {
    return TimelineLoader::getInstance()->getNbLevels();
}

void LevelSelectionLayer::fillRow(engine::ui::Panel* row, int index) {
    Config* config = Config::getInstance();
    const bool locked = config->getLe(index);
    engine::LabelAtlas* name = SceneRecipes::createBitmapLabel(
        locked ? std::string(LocalizedStrings::getInstance()->get("locked")) : levelName(index));
    if (name) {
        name->setTag(tagCellName);
        name->setScale(nameScale);
        name->setAnchorPoint(centre);
        name->setNormalizedPosition(centre);
        row->addChild(name);
    }
    if (locked) {
        // A locked row gets the tint and no score label, whatever best score is stored; an
        // unlocked one shows a score from 1 upwards, so a 0 leaves the name alone.
        row->setBackgroundImageColor({lockedGrey, lockedGrey, lockedGrey});
    } else if (const int best = config->getBs(index); best >= 1) {
        if (engine::LabelAtlas* score = SceneRecipes::createBitmapLabel("HISCORE " + std::to_string(best))) {
            score->setTag(tagCellScore);
            score->setScale(scoreScale);
            score->setAnchorPoint(centre);
            score->setNormalizedPosition({0.5f, 0.3f});
            row->addChild(score);
        }
    }
}

void LevelSelectionLayer::cellTouched(engine::ui::TableView&, engine::ui::TableViewCell& cell) {
    const int index = cell.getIndex();
    // Once the hand-over has begun further taps do nothing, and a negative index would name no
    // level.
    if (isLeaving() || index < 0) {
        return;
    }
    Config* config = Config::getInstance();
    if (config->getLe(index)) {
        return;
    }
    // Set before the next scene is made, so the choice is in place while that scene is built. If
    // no scene comes back, isLeaving stays unset and the list still takes taps.
    config->currentLevel = index;
    engine::Scene* next = Routes::make(Routes::installed().shipSelection);
    if (!next) {
        return;
    }
    setLeaving();
    Routes::go(next);
}

#pragma once

#include "src/common/SceneRecipes.h"
#include "src/scenes/SelectionLayer.h"

#include <string>

/// The list of the level file's levels with their locks and best scores; a level that is not
/// locked becomes Config's currentLevel and leads to ship selection. Back: the main menu
/// (SelectionLayer: the header, the back button and key, the rows).
class LevelSelectionLayer : public SelectionLayer {
public:
    enum MENU_ITEM_ID { BACK = 0 };

    /// Tags of the pieces a cell is built from, so that a reused cell can be refilled and tests
    /// can find them.
    static constexpr int tagTable = 200;
    static constexpr int tagCellPanel = 201;
    static constexpr int tagCellName = 202;
    static constexpr int tagCellScore = 203;
    static constexpr int tagTitle = 204;
    static constexpr uint8_t lockedGrey = SceneRecipes::unavailableFrameGrey;

    static engine::Scene* createScene();
    static LevelSelectionLayer* create();
    bool init() override;

    /// "LEVEL n" for index n - 1, for any number of levels.
    static std::string levelName(int index);

    int numberOfCells(engine::ui::TableView& table) override;
    void cellTouched(engine::ui::TableView& table, engine::ui::TableViewCell& cell) override;

protected:
    void fillHeader(engine::ui::Panel* bar) override;
    /// Name, lock tint, best score of level `index`.
    void fillRow(engine::ui::Panel* row, int index) override;
};

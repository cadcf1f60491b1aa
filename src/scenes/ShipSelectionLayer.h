#pragma once

#include "src/game/GameTables.h"
#include "src/scenes/SelectionLayer.h"

/// The four ships under a bar with the star balance and a back button; touching one blinks its
/// cell and starts the game scene with that ship's weapon for Config's currentLevel. The back
/// button (at once) and the back key (through a fade) return to level selection (SelectionLayer:
/// the header, the back button and key, the rows).
class ShipSelectionLayer : public SelectionLayer {
public:
    /// One cell per row of the weapon table, in `WeaponType` order.
    static constexpr int shipCount = static_cast<int>(gametables::weapons.size());
    static constexpr int tagTable = 300;
    static constexpr int tagHeader = 301;
    static constexpr int tagStars = 302;
    static constexpr int tagCellPanel = 303;
    static constexpr int tagCellName = 304;
    /// The on-screen back button (top right, as in level selection): back to level selection.
    static constexpr int tagBack = 305;
    static constexpr int tagTitle = 306;
    static constexpr float blinkSeconds = 0.5f;
    static constexpr int blinks = 4;
    static constexpr float fadeSeconds = 0.5f;
    /// The title's scale where it fits; a longer title is made smaller so that it stays clear of
    /// the balance and of the bar's rim.
    static constexpr float titleScale = 1.5f;

    static engine::Scene* createScene();
    static ShipSelectionLayer* create();
    bool init() override;

    int numberOfCells(engine::ui::TableView& table) override;
    void cellTouched(engine::ui::TableView& table, engine::ui::TableViewCell& cell) override;

protected:
    /// The star, the balance and the title.
    void fillHeader(engine::ui::Panel* bar) override;
    /// The ship of row `index`: its name, picture and weapon.
    void fillRow(engine::ui::Panel* row, int index) override;
};

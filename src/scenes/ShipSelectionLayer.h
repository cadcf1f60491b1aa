#pragma once

#include "engine/events/KeyCode.h"
#include "engine/scene/Layer.h"
#include "engine/ui/TableViewDataSource.h"
#include "engine/ui/TableViewDelegate.h"
#include "engine/ui/Widget.h"
#include "src/game/GameTables.h"

namespace engine {
class Event;
class Scene;
namespace ui {
class TableView;
}
} // namespace engine

/// The four ships under a bar with the star balance and a back button; touching one blinks its
/// cell and starts the game scene with that ship's weapon for Config's currentLevel. The back
/// button (at once) and the back key (through a fade) return to level selection.
class ShipSelectionLayer : public engine::Layer,
                           public engine::ui::TableViewDataSource,
                           public engine::ui::TableViewDelegate {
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
    static constexpr float blinkSeconds = 0.5f;
    static constexpr int blinks = 4;
    static constexpr float fadeSeconds = 0.5f;

    /// Points per cell, set each time a layer is built to 0.9 x visible height x 0.25, truncated.
    static int cellHeight;

    static engine::Scene* createScene();
    static ShipSelectionLayer* create();
    bool init() override;

    void createHUD();
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int numberOfCells(engine::ui::TableView& table) override;
    engine::Size cellSizeForIndex(engine::ui::TableView& table, int index) override;
    engine::ui::TableViewCell* cellAtIndex(engine::ui::TableView& table, int index) override;
    void cellTouched(engine::ui::TableView& table, engine::ui::TableViewCell& cell) override;

    bool isLeaving() const { return leaving; }
    engine::ui::TableView* getTable() const { return table; }

private:
    /// Fills `cell` (new or reused) with the ship of row `index`.
    void fillCell(engine::ui::TableViewCell* cell, int index);

    bool leaving = false;
    engine::ui::TableView* table = nullptr;
};

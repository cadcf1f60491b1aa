#pragma once

#include "engine/events/KeyCode.h"
#include "engine/scene/Layer.h"
#include "engine/ui/TableViewDataSource.h"
#include "engine/ui/TableViewDelegate.h"
#include "engine/ui/Widget.h"
#include "src/common/SceneRecipes.h"

#include <string>

namespace engine {
class Event;
class Scene;
namespace ui {
class TableView;
}
} // namespace engine

/// The list of the level file's levels with their locks and best scores; a level that is not
/// locked becomes Config's currentLevel and leads to ship selection.
class LevelSelectionLayer : public engine::Layer,
                            public engine::ui::TableViewDataSource,
                            public engine::ui::TableViewDelegate {
public:
    enum MENU_ITEM_ID { BACK = 0 };

    /// Tags of the pieces a cell is built from, so that a reused cell can be refilled and tests
    /// can find them.
    static constexpr int tagTable = 200;
    static constexpr int tagCellPanel = 201;
    static constexpr int tagCellName = 202;
    static constexpr int tagCellScore = 203;
    static constexpr int tagTitle = 204;
    static constexpr float backFadeSeconds = 0.5f;
    static constexpr uint8_t lockedGrey = SceneRecipes::unavailableFrameGrey;

    /// Points per cell, set each time a layer is built to 0.9 x visible height / 5, truncated.
    static int cellHeight;

    static engine::Scene* createScene();
    static LevelSelectionLayer* create();
    bool init() override;

    /// "LEVEL n" for index n - 1, for any number of levels.
    static std::string levelName(int index);

    void createHUD();
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    int numberOfCells(engine::ui::TableView& table) override;
    engine::Size cellSizeForIndex(engine::ui::TableView& table, int index) override;
    engine::ui::TableViewCell* cellAtIndex(engine::ui::TableView& table, int index) override;
    void cellTouched(engine::ui::TableView& table, engine::ui::TableViewCell& cell) override;

    bool isLeaving() const { return leaving; }
    engine::ui::TableView* getTable() const { return table; }

private:
    /// Fills `cell` (new or reused) for level `index`: name, lock tint, best score.
    void fillCell(engine::ui::TableViewCell* cell, int index);

    bool leaving = false;
    engine::ui::TableView* table = nullptr;
};

#pragma once

#include "engine/events/KeyCode.h"
#include "engine/scene/Layer.h"
#include "engine/ui/TableViewDataSource.h"
#include "engine/ui/TableViewDelegate.h"
#include "engine/ui/Widget.h"
#include "src/common/Routes.h"

namespace engine {
class Event;
class Scene;
namespace ui {
class Panel;
class TableView;
} // namespace ui
} // namespace engine

/// What level selection and ship selection are built from: the galaxy; a header of a framed title
/// bar (where the toasts stand) with a square back button at its right; below it a table of
/// framed rows, from the top down, filling the rest of the screen. The back button leads back at
/// once, the back key through a fade; once a choice is made (`leaving`) neither does anything.
/// A selection fills the title bar and its rows, and reacts to a row's touch.
class SelectionLayer : public engine::Layer,
                       public engine::ui::TableViewDataSource,
                       public engine::ui::TableViewDelegate {
public:
    static constexpr float backFadeSeconds = 0.5f;
    /// The header's height, and the table's, of the visible height.
    static constexpr float headerHeight = 0.1f;
    static constexpr float tableHeight = 0.9f;

    /// What one selection's pieces are tagged and where it leads back to.
    struct Recipe {
        int tableTag;
        int headerTag;
        int backTag;
        int rowTag;
        /// The rows the table shows at once: a row is the table's height over this, truncated.
        float rowsOnScreen;
        /// The route the back button and the back key take.
        Routes::Factory Routes::*back;
    };

    /// The title bar (filled by fillHeader) and the back button.
    void createHUD();
    /// The back button's touch handler.
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    engine::Size cellSizeForIndex(engine::ui::TableView& table, int index) override;
    /// A cell for row `index`, new or reused, built again by fillRow.
    engine::ui::TableViewCell* cellAtIndex(engine::ui::TableView& table, int index) override;

    bool isLeaving() const { return leaving; }
    engine::ui::TableView* getTable() const { return table; }
    /// Points per row, set when the layer is built.
    int getCellHeight() const { return cellHeight; }

protected:
    /// Builds the selection of `recipe` (which must outlive the layer); false when the layer
    /// cannot be set up.
    bool initSelection(const Recipe& recipe);
    /// Puts the selection's title (and whatever stands beside it) into the title bar.
    virtual void fillHeader(engine::ui::Panel* bar) = 0;
    /// Puts row `index`'s content into its framed panel.
    virtual void fillRow(engine::ui::Panel* row, int index) = 0;
    /// A choice was made: the back button, the back key and further touches do nothing.
    void setLeaving() { leaving = true; }

private:
    void goBack(float fadeSeconds);

    const Recipe* recipe = nullptr;
    bool leaving = false;
    int cellHeight = 0;
    engine::ui::TableView* table = nullptr;
};

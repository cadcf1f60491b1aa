#pragma once

#include "engine/base/Size.h"

namespace engine::ui {

class TableView;
class TableViewCell;

/// What a table shows: how many rows, how large each is, and the cell for a row. A cell from
/// TableView::dequeueCell may be handed back as it is or refilled.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfCells(TableView& table) = 0;
    virtual Size cellSizeForIndex(TableView& table, int index) = 0;
    virtual TableViewCell* cellAtIndex(TableView& table, int index) = 0;
};

} // namespace engine::ui

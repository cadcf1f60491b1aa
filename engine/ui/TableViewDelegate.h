#pragma once

namespace engine::ui {

class TableView;
class TableViewCell;

/// Hears taps on a table's cells; a drag of the list is not a tap.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void cellTouched(TableView& table, TableViewCell& cell) = 0;
};

} // namespace engine::ui

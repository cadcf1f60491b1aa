#pragma once

#include "engine/scene/Node.h"

namespace engine::ui {

/// One row of a table: a plain node that the data source fills, placed by the table at the
/// row's bottom-left corner. Cells that scroll out of view are kept for reuse.
class TableViewCell : public Node {
public:
    static constexpr int noIndex = -1;
    static TableViewCell* create();
    bool init() override;

    int getIndex() const { return _index; }
    void setIndex(int index) { _index = index; }

private:
    int _index = noIndex;
};

} // namespace engine::ui

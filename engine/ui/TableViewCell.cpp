/*
 * Anchors each cell at its bottom-left corner, so a row rectangle's origin can serve directly as
 * its position.
 */
#include "engine/ui/TableViewCell.h"

#include "engine/base/Create.h"

namespace engine::ui {

TableViewCell* TableViewCell::create() {
    return createObject<TableViewCell>();
}

bool TableViewCell::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint({0.0f, 0.0f});
    return true;
}

} // namespace engine::ui

/*
 * Shows a long list with few cells by giving cells to the rows in view and taking them back from
 * rows that leave it. reloadData() asks the data source for the row sizes and turns them into
 * running offsets; each scroll then reaches updateCells() through onScrolled(), which compares row
 * rectangles with the visible band. Cells move between _used and _free, and the data source can
 * take one from _free with dequeueCell() while it is being asked for a row. Touches go to the
 * scroll view, with a pressed look added for the cell under the finger.
 */
#include "engine/ui/TableView.h"

#include "engine/base/Create.h"
#include "engine/events/Touch.h"
#include "engine/ui/TableViewDataSource.h"
#include "engine/ui/TableViewDelegate.h"

#include <algorithm>
#include <new>

namespace engine::ui {

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
    return createObject<TableView>(dataSource, viewSize);
}

TableView::TableView() = default;

bool TableView::init(TableViewDataSource* dataSource, const Size& viewSize) {
    if (!dataSource || !ScrollView::init(viewSize)) {
        return false;
    }
    // The base init has already called onScrolled(), which did nothing because _loaded was still
    // false. The data source is queried from here on, so it must be able to answer before create()
    // is called.
    _dataSource = dataSource;
    setDirection(Direction::Vertical);
    reloadData();
    return true;
}

void TableView::onEnter() {
    ScrollView::onEnter();
    if (!_loaded) {
        reloadData();
    }
}

void TableView::recycle(TableViewCell* cell) {
    // The callers may have dropped their list's reference, and leaving the parent drops another;
    // this one keeps the cell alive until _free holds it.
    RefPtr<TableViewCell> keep(cell);
    // A cell must not go into reuse still looking pressed, or it would show that look on another
    // row.
    if (_cellLook.node() == cell) {
        _cellLook.release();
    }
    cell->removeFromParent(false);
    cell->setIndex(TableViewCell::noIndex);
    _free.push_back(keep);
}

void TableView::reloadData() {
    if (!_dataSource) {
        return;
    }
    std::vector<RefPtr<TableViewCell>> used;
    // Emptying _used first means no old cell is matched to a new row by its index.
    used.swap(_used);
    for (auto& cell : used) {
        recycle(cell.get());
    }
    const int count = std::max(0, _dataSource->numberOfCells(*this));
    _offsets.assign(1, 0.0f);
    _widths.clear();
    float widest = getViewSize().width;
    for (int i = 0; i < count; ++i) {
        const Size size = _dataSource->cellSizeForIndex(*this, i);
        // A negative height counts as 0, so the offsets never decrease.
        _offsets.push_back(_offsets.back() + std::max(0.0f, size.height));
        _widths.push_back(size.width);
        widest = std::max(widest, size.width);
    }
    // Set before the container is resized, because that already scrolls and must build cells from
    // the new offsets.
    _loaded = true;
    setContainerSize(Size(widest, _offsets.back()));
    // Row 0 first in view: the top of the container for a top-down table, the bottom otherwise.
    setContentOffset(_fillOrder == FillOrder::TopDown ? getMinOffset() : Vec2{0.0f, getMaxOffset().y});
}

Rect TableView::rectForIndex(int index) const {
    if (index < 0 || index >= getNumberOfCells()) {
        return {};
    }
    const float height = _offsets[index + 1] - _offsets[index];
    // Heights 40, 60 and 50 give offsets 0, 40, 100 and 150. Row 1 then starts at y = 150 - 100 =
    // 50 from the top down, and at y = 40 from the bottom up.
    const float y =
        _fillOrder == FillOrder::TopDown ? _offsets.back() - _offsets[index + 1] : _offsets[index];
    return Rect(0.0f, y, _widths[index], height);
}

TableViewCell* TableView::dequeueCell() {
    if (_free.empty()) {
        return nullptr;
    }
    RefPtr<TableViewCell> cell = _free.back();
    _free.pop_back();
    // The caller gets the cell for the rest of this frame, as with a newly created one.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

TableViewCell* TableView::cellAtIndex(int index) const {
    for (const auto& cell : _used) {
        if (cell->getIndex() == index) {
            return cell.get();
        }
    }
    return nullptr;
}

void TableView::onScrolled() {
    if (_loaded) {
        updateCells();
    }
}

void TableView::updateCells() {
    // The visible band in container coordinates: an offset of -700 in a view 300 high shows 700 to
    // 1000. A row that merely touches an edge is out of view, and a row without height gets no
    // cell.
    const float low = -getContentOffset().y;
    const float high = low + getViewSize().height;
    auto inView = [&](const Rect& r) { return r.getMaxY() > low && r.getMinY() < high && r.size.height > 0; };

    // Rows that left the view go first, so their cells are free when the data source is asked for
    // the rows that came in. An index past the end has an empty rectangle and is recycled too.
    for (std::size_t i = 0; i < _used.size();) {
        if (!inView(rectForIndex(_used[i]->getIndex()))) {
            RefPtr<TableViewCell> cell = _used[i];
            _used.erase(_used.begin() + static_cast<long>(i));
            recycle(cell.get());
        } else {
            ++i;
        }
    }
    const int count = getNumberOfCells();
    for (int index = 0; index < count; ++index) {
        const Rect rect = rectForIndex(index);
        if (!inView(rect) || cellAtIndex(index)) {
            continue;
        }
        RefPtr<TableViewCell> cell(_dataSource->cellAtIndex(*this, index));
        if (!cell) {
            // The row stays empty and is asked for again at the next update.
            continue;
        }
        cell->setIndex(index);
        cell->setPosition(rect.origin);
        if (cell->getParent() != getContainer()) {
            if (cell->getParent()) {
                cell->removeFromParent(false);
            }
            getContainer()->addChild(cell.get());
        }
        // The data source may return a cell that it did not take out with dequeueCell(). It must
        // not stay in _free, or it could be handed out for a second row.
        _free.erase(std::remove(_free.begin(), _free.end(), cell), _free.end());
        _used.push_back(cell);
    }
}

TableViewCell* TableView::cellAt(const Vec2& worldPoint) const {
    const Vec2 local = getContainer()->convertToNodeSpace(worldPoint);
    for (const auto& cell : _used) {
        if (rectForIndex(cell->getIndex()).containsPoint(local)) {
            return cell.get();
        }
    }
    return nullptr;
}

void TableView::onTap(const Vec2& worldPoint) {
    if (!_delegate) {
        return;
    }
    if (TableViewCell* cell = cellAt(worldPoint)) {
        // The handler may reload the table, so the cell is held until the call returns.
        RefPtr<TableViewCell> keep(cell);
        _delegate->cellTouched(*this, *keep);
    }
}

bool TableView::onTouchBegan(Touch* touch) {
    if (!ScrollView::onTouchBegan(touch)) {
        return false;
    }
    if (_delegate) {
        _cellLook.press(cellAt(touch->getLocation()));
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch) {
    ScrollView::onTouchMoved(touch);
    // The base call comes first because it decides whether this move has become a drag.
    if (isDragging() || !isHighlighted()) {
        _cellLook.release();
    }
}

void TableView::onTouchEnded(Touch* touch) {
    // Released before the base call, which may run the tap handler and rebuild the cells.
    _cellLook.release();
    ScrollView::onTouchEnded(touch);
}

void TableView::onTouchCancelled(Touch* touch) {
    _cellLook.release();
    ScrollView::onTouchCancelled(touch);
}

} // namespace engine::ui

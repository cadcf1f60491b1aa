#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TableViewCell.h"

#include <vector>

namespace engine::ui {

class TableViewDataSource;
class TableViewDelegate;

/// A scrolling list of rows built on demand by a data source. Only the rows that intersect the
/// view have cells; a row that scrolls out gives its cell back for reuse (dequeueCell). Rows fill
/// from the top down (row 0 at the top) or from the bottom up.
class TableView : public ScrollView {
public:
    enum class FillOrder { TopDown, BottomUp };

    /// Neither the data source nor the delegate is owned; both must outlive the table.
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
    TableView();
    bool init(TableViewDataSource* dataSource, const Size& viewSize);

    void setDelegate(TableViewDelegate* delegate) { _delegate = delegate; }
    TableViewDelegate* getDelegate() const { return _delegate; }
    TableViewDataSource* getDataSource() const { return _dataSource; }
    /// Takes effect at the next reloadData.
    void setFillOrder(FillOrder order) { _fillOrder = order; }
    FillOrder getFillOrder() const { return _fillOrder; }

    /// Asks the data source again for everything and scrolls to row 0.
    void reloadData();
    /// A cell set aside for reuse, or nullptr.
    TableViewCell* dequeueCell();
    /// The cell showing row `index`, or nullptr when that row is out of view.
    TableViewCell* cellAtIndex(int index) const;
    int getNumberOfCells() const { return static_cast<int>(_offsets.empty() ? 0 : _offsets.size() - 1); }
    /// The row's rectangle in the container.
    Rect rectForIndex(int index) const;

protected:
    void onEnter() override;
    void onScrolled() override;
    void onTap(const Vec2& worldPoint) override;
    // The cell under a finger that has not started dragging looks pressed.
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

private:
    void updateCells();
    void recycle(TableViewCell* cell);
    TableViewCell* cellAt(const Vec2& worldPoint) const;

    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _delegate = nullptr;
    FillOrder _fillOrder = FillOrder::BottomUp;
    // Running heights: row i spans [_offsets[i], _offsets[i + 1]) from the filling end.
    std::vector<float> _offsets;
    std::vector<float> _widths;
    std::vector<RefPtr<TableViewCell>> _used;
    std::vector<RefPtr<TableViewCell>> _free;
    bool _loaded = false;
    PressedLook _cellLook;
};

} // namespace engine::ui

/*
 * Drives a scrolling list with simulated touches and checks its layout, its taps, its reuse of
 * cells and its limits at both ends. One object serves as both data source and delegate: it hands
 * out rows, counts cells made against cells reused, and notes which indexes were touched. A test
 * sets the row count and height first, then builds the table, because building it loads the data.
 * Offsets grow as the list is dragged up, from a negative minimum showing row 0 to zero showing
 * the last row.
 */
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewDataSource.h"
#include "engine/ui/TableViewDelegate.h"

#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::TableView;
using engine::ui::TableViewCell;

// The counters add up over a whole test, so they tell how many cells the table asked for since it
// was built, not how many it holds now.
struct Rows : engine::ui::TableViewDataSource, engine::ui::TableViewDelegate {
    int count = 5;
    float height = 172;
    int created = 0;
    int reused = 0;
    std::vector<int> touched;

    int numberOfCells(TableView&) override { return count; }
    Size cellSizeForIndex(TableView&, int) override { return {540, height}; }
    TableViewCell* cellAtIndex(TableView& table, int) override {
        // Trying the queue first is what makes recycling visible: a new cell is made only when the
        // table has none to give back.
        if (TableViewCell* cell = table.dequeueCell()) {
            ++reused;
            return cell;
        }
        ++created;
        return TableViewCell::create();
    }
    void cellTouched(TableView&, TableViewCell& cell) override { touched.push_back(cell.getIndex()); }
};

class TableViewTest : public ::testing::Test {
protected:
    // Change `rows` before calling this, since reloadData() is where the table takes in the count
    // and sizes. The table stays at the scene's origin, so view points and world points are the
    // same.
    TableView* makeTable(const Size& view) {
        TableView* table = TableView::create(&rows, view);
        table->setFillOrder(TableView::FillOrder::TopDown);
        table->setDelegate(&rows);
        table->reloadData();
        scene->addChild(table);
        return table;
    }
    /// Centre of a cell in world points.
    static Vec2 centreOf(TableViewCell* cell) {
        const engine::Rect box = cell->getWorldBoundingBox();
        return {box.getMidX(), box.getMidY()};
    }

    testsupport::EngineHarness harness;
    engine::Scene* scene = nullptr;
    Rows rows;

    void SetUp() override {
        scene = engine::Scene::create();
        harness.run(scene);
        harness.stepFrames(1);
    }
};

TEST_F(TableViewTest, FiveRowsFillTheViewTopDown) {
    // Five cells of 0.9 H / 5 (truncated) in a 0.9 H view.
    TableView* table = makeTable({540, 864});
    ASSERT_EQ(table->getNumberOfCells(), 5);
    float previousY = 1e9f;
    for (int i = 0; i < 5; ++i) {
        TableViewCell* cell = table->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << i;
        const engine::Rect box = cell->getWorldBoundingBox();
        EXPECT_LT(box.getMinY(), previousY) << i;
        previousY = box.getMinY();
        EXPECT_GE(box.getMinY(), 0.0f);
        // The five rows take 5 * 172 = 860 of 864 points, so the last one starts at y = 4 and row
        // 0 spans 692 to 864.
        EXPECT_LE(box.getMinY() + 172.0f, 864.0f + 0.01f);
    }
    // The 4 spare points must lie below the rows: the top edge of row 0 touches the top of the
    // view.
    EXPECT_NEAR(table->cellAtIndex(0)->convertToWorldSpace({0, 172}).y, 864.0f, 0.01f);
    EXPECT_EQ(rows.created, 5);
}

TEST_F(TableViewTest, TapReportsTheCellAndADragDoesNot) {
    TableView* table = makeTable({540, 864});
    const Vec2 cell2 = centreOf(table->cellAtIndex(2));
    harness.tap(cell2);
    EXPECT_EQ(rows.touched, std::vector<int>{2});

    rows.touched.clear();
    harness.touchBegan(cell2);
    harness.touchMoved(cell2 + Vec2{0, 40});
    // Coming back to the starting point does not turn a drag into a tap again; once the finger has
    // gone 40 points, lifting it reports nothing.
    harness.touchMoved(cell2);
    harness.touchEnded(cell2);
    EXPECT_TRUE(rows.touched.empty());

    // A small wobble is still a tap.
    harness.touchBegan(cell2);
    // This move is 5 points long (3, 4, 5 triangle), so the drag threshold has to lie between 5
    // and 40 points.
    harness.touchMoved(cell2 + Vec2{3, 4});
    harness.touchEnded(cell2 + Vec2{3, 4});
    EXPECT_EQ(rows.touched, std::vector<int>{2});
}

TEST_F(TableViewTest, ScrollingRecyclesCellsAndStopsAtTheEnds) {
    rows.count = 20;
    rows.height = 100;
    TableView* table = makeTable({540, 300});
    EXPECT_EQ(rows.created, 3);
    EXPECT_NE(table->cellAtIndex(0), nullptr);
    EXPECT_EQ(table->cellAtIndex(5), nullptr);

    // Drag the list up by far more than its length: it stops at the last row.
    harness.touchBegan({270, 50});
    // Small steps make each row pass through the view. The finger travels 2400 points, but the
    // list can move only 20 * 100 - 300 = 1700.
    for (int y = 50; y <= 2450; y += 50) {
        harness.touchMoved({270, static_cast<float>(y)});
    }
    harness.touchEnded({270, 2450});
    EXPECT_NE(table->cellAtIndex(19), nullptr);
    EXPECT_EQ(table->cellAtIndex(0), nullptr);
    EXPECT_NEAR(table->getContentOffset().y, 0.0f, 0.01f);
    // Rows 3 to 19 must appear after the first three, so with at most two more cells created, at
    // least 15 of them come from the queue.
    EXPECT_LE(rows.created, 5);
    EXPECT_GT(rows.reused, 10);
    // A 300-point view cut at an arbitrary offset touches four 100-point rows at most; more
    // children would mean that cells are not being taken out.
    EXPECT_LE(table->getContainer()->getChildrenCount(), 4u);
    EXPECT_TRUE(rows.touched.empty());
}

TEST_F(TableViewTest, BounceLetsTheListOvershootAndSpringBack) {
    rows.count = 20;
    rows.height = 100;
    TableView* table = makeTable({540, 300});
    const float top = table->getContentOffset().y;
    ASSERT_FLOAT_EQ(top, table->getMinOffset().y);

    // Without bounce a pull past row 0 goes nowhere.
    harness.touchBegan({270, 250});
    harness.touchMoved({270, 150});
    harness.touchMoved({270, 50});
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top);
    harness.touchEnded({270, 50});

    table->setBounceEnabled(true);
    harness.touchBegan({270, 250});
    harness.touchMoved({270, 150});
    harness.touchMoved({270, 50});
    const float pulled = table->getContentOffset().y;
    EXPECT_LT(pulled, top);
    // The finger pulls 200 points, yet the list may follow for 75 at most.
    EXPECT_GE(pulled, top - 75.0f);
    harness.touchEnded({270, 50});
    // After 0.1 s the list is on its way back, and by 0.3 s it must rest exactly on the limit.
    harness.stepSeconds(0.1);
    EXPECT_GT(table->getContentOffset().y, pulled);
    harness.stepSeconds(0.2);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top);
    EXPECT_NE(table->cellAtIndex(0), nullptr);
    EXPECT_TRUE(rows.touched.empty());
}

} // namespace

TEST_F(TableViewTest, TheCellUnderAFingerLooksPressedUntilItDragsOrLifts) {
    TableView* table = makeTable({540, 864});
    TableViewCell* second = table->cellAtIndex(1);
    ASSERT_NE(second, nullptr);
    const Vec2 at = centreOf(second);
    const engine::Color3B pressed{170, 170, 170};

    harness.touchBegan(at);
    EXPECT_EQ(second->getColor(), pressed);
    EXPECT_EQ(table->cellAtIndex(0)->getColor(), engine::Color3B::white());
    harness.touchEnded(at);
    EXPECT_EQ(second->getColor(), engine::Color3B::white()) << "lifted";
    EXPECT_EQ(rows.touched, std::vector<int>{1});

    harness.touchBegan(at);
    harness.touchMoved(at + Vec2{0, 40});
    // The finger is still down here, so it is the drag itself that clears the pressed look.
    EXPECT_EQ(second->getColor(), engine::Color3B::white()) << "a drag is no press";
    harness.touchEnded(at + Vec2{0, 40});
    // Still the single entry from the first tap: the drag added none.
    EXPECT_EQ(rows.touched, std::vector<int>{1});
}

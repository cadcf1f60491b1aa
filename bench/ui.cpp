// UI costs on the main thread: laying out a screen of rich text, scrolling a long table, and
// delivering a tap through a screen full of widgets.
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TableView.h"
#include "engine/ui/TableViewDataSource.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The backend is a member, so it is constructed before the constructor body runs and hands its
// address to the director. The director is reset first, so the backend, view and scene are set on
// a fresh state.
struct Headless {
    Headless() {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        director->setBackend(&backend);
        engine::RefPtr<engine::View> view(backend.createView("bench"));
        // The design size equals the backend's 540 by 960 surface, so fitting it needs neither
        // scaling nor borders.
        view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
        director->setView(view.get());
        engine::FileUtils::getInstance()->setAssetRoot(PYRELITH_DEFAULT_ASSET_ROOT);
        director->runWithScene(engine::Scene::create());
        // One frame is stepped here, ahead of the timed loops, so its cost stays out of the
        // results.
        backend.stepFrame();
    }
    engine::HeadlessBackend backend{engine::Size{540, 960}};
};

// Built on the first call and kept until the program exits, so the benchmarks share one director
// and one running scene. Whatever a benchmark adds to that scene stays for the next one unless it
// is removed.
Headless& headless() {
    static Headless instance;
    return instance;
}

const std::string notice = "<font size=\"26\" color=\"#FFD040\"><b>Your privacy</b></font><br/>This game "
                           "keeps your progress on this "
                           "device. When you sign in to the game service, your scores, achievements and "
                           "<i>saved games</i> are stored "
                           "with it. Ads may be <u>personalised</u> only when you agree; you can change that "
                           "choice at any time in the "
                           "settings.<br/><br/>Tap accept to start playing.";

void RichTextLayout(benchmark::State& state) {
    headless();
    engine::RefPtr<engine::ui::RichText> text(engine::ui::RichText::createWithXML(notice));
    text->ignoreContentAdaptWithSize(false);
    for (auto _ : state) {
        text->setXML(notice);
        text->setContentSize({432, 384});
        benchmark::DoNotOptimize(text->getLines().size());
    }
}
BENCHMARK(RichTextLayout)->Unit(benchmark::kMicrosecond);

struct ManyRows : engine::ui::TableViewDataSource {
    int numberOfCells(engine::ui::TableView&) override { return 1000; }
    engine::Size cellSizeForIndex(engine::ui::TableView&, int) override { return {540, 96}; }
    engine::ui::TableViewCell* cellAtIndex(engine::ui::TableView& table, int) override {
        // A new cell is created only when the table has none to hand back, so steady scrolling
        // measures reuse rather than allocation.
        engine::ui::TableViewCell* cell = table.dequeueCell();
        return cell ? cell : engine::ui::TableViewCell::create();
    }
};

void TableScroll(benchmark::State& state) {
    headless();
    // Declared before the table, which is given its address, so it is destroyed after the table's
    // reference is released.
    ManyRows rows;
    engine::RefPtr<engine::ui::TableView> table(engine::ui::TableView::create(&rows, {540, 864}));
    table->setFillOrder(engine::ui::TableView::FillOrder::TopDown);
    table->reloadData();
    float offset = table->getMinOffset().y;
    for (auto _ : state) {
        // Rows are 96 high, so steps of 37 cross a row boundary on every second or third pass.
        // Going past 0 starts again from the minimum: -10 becomes 27, which wraps.
        offset += 37.0f;
        if (offset > 0.0f) {
            offset = table->getMinOffset().y;
        }
        table->setContentOffset({0.0f, offset});
    }
}
BENCHMARK(TableScroll)->Unit(benchmark::kMicrosecond);

void TapThroughWidgets(benchmark::State& state) {
    Headless& h = headless();
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    int ended = 0;
    for (int i = 0; i < 60; ++i) {
        engine::ui::Panel* panel = engine::ui::Panel::create();
        panel->setContentSize({80, 80});
        // Six columns and ten rows at a pitch of 90, leaving gaps of 10: panel 59 lands at 450,
        // 810.
        panel->setPosition(static_cast<float>(i % 6) * 90.0f, static_cast<float>(i / 6) * 90.0f);
        panel->setTouchEnabled(true);
        panel->addTouchEventListener([&ended](engine::Ref*, engine::ui::Widget::TouchEventType type) {
            ended += type == engine::ui::Widget::TouchEventType::Ended;
        });
        scene->addChild(panel);
    }
    for (auto _ : state) {
        h.backend.touchBegan({40, 40});
        h.backend.touchEnded({40, 40});
    }
    benchmark::DoNotOptimize(ended);
    // The scene outlives this function and the listeners hold a reference to the local counter, so
    // the panels must go before it returns.
    scene->removeAllChildren();
}
BENCHMARK(TapThroughWidgets)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

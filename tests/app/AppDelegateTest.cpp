#include "src/app/AppDelegate.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "src/app/BootLayer.h"
#include "tests/app/BootFixture.h"

namespace apptest {
namespace {

using AppDelegateTest = BootFixture;

TEST_F(AppDelegateTest, StartHookSetsUpTheCanvasAndThePluginsAndRunsTheBoot) {
    director()->setView(nullptr);
    engine::FileUtils::getInstance()->setSearchPaths({"strings", "sounds"});
    director()->setDisplayStats(true);
    AppDelegate app;

    ASSERT_TRUE(app.launch(harness.backend()));

    const engine::ContextAttributes& context = engine::View::getContextAttributes();
    EXPECT_EQ(context.red, 8);
    EXPECT_EQ(context.green, 8);
    EXPECT_EQ(context.blue, 8);
    EXPECT_EQ(context.alpha, 8);
    EXPECT_EQ(context.depth, 24);
    EXPECT_EQ(context.stencil, 8);
    EXPECT_EQ(context.multisamples, 0);

    engine::View* view = director()->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "pyrelith");
    EXPECT_EQ(view->getDesignResolutionSize(), (engine::Size{540, 960}));
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::ShowAll);
    EXPECT_FLOAT_EQ(director()->getContentScaleFactor(), 5.0f / 6.0f);
    EXPECT_FALSE(director()->isDisplayStats());
    EXPECT_TRUE(engine::FileUtils::getInstance()->getSearchPaths().empty());

    EXPECT_TRUE(plugins::ReviewPrompt::getGDPR());
    EXPECT_TRUE(services->gdpr);
    EXPECT_EQ(services->inits, 1);
    EXPECT_EQ(services->listener, PlayServicesListener::getInstance());

    engine::Scene* running = director()->getRunningScene();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<BootLayer*>(running->getChildren()[0]), nullptr);
}

TEST_F(AppDelegateTest, StartHookKeepsAViewThatAlreadyExists) {
    engine::View* existing = director()->getView();
    AppDelegate app;
    ASSERT_TRUE(app.launch(harness.backend()));
    EXPECT_EQ(director()->getView(), existing);
    EXPECT_EQ(existing->getDesignResolutionSize(), (engine::Size{540, 960}));
}

} // namespace
} // namespace apptest

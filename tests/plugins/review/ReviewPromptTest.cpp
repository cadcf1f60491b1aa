/*
 * Takes the review prompt through one cycle: refused while no scene runs, shown as a named dialog
 * once one does, and dismissed by the back key.
 */
#include "plugins/review/ReviewPrompt.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Dialog.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using plugins::ReviewPrompt;

TEST(ReviewPromptTest, ShowsAnInAppDialogThatClosesWithTheBackKey) {
    testsupport::EngineHarness harness;
    EXPECT_FALSE(ReviewPrompt::show()) << "no scene to show it in";
    harness.run(engine::Scene::create());
    harness.stepFrames(1);
    ReviewPrompt::setGDPR(true);
    ReviewPrompt::init();
    EXPECT_TRUE(ReviewPrompt::getGDPR());
    ReviewPrompt::setTexts("Rate us", "Thanks!", "Close");
    ASSERT_TRUE(ReviewPrompt::show());
    EXPECT_TRUE(ReviewPrompt::isShowing());
    engine::ui::Dialog* dialog = engine::ui::Dialog::find(ReviewPrompt::dialogName);
    // Stops the test when no dialog bears that name, because the title and line checks below
    // dereference the pointer.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTitle(), "Rate us");
    EXPECT_EQ(dialog->getLines(), std::vector<std::string>{"Thanks!"});
    harness.key(engine::KeyCode::Back);
    EXPECT_FALSE(ReviewPrompt::isShowing());
}

} // namespace

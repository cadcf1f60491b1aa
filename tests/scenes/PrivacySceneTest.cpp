/*
 * Drives the privacy notice through simulated touches, keys and frames, starting from a running
 * PrivacyScene that SetUp checks for. The tests follow the acceptance from the tap into stored
 * settings, and from there to the scene that the installed routes give after boot: the notice
 * before it, the main menu after it. Other input must leave both the setting and the scene as they
 * were.
 */
#include "src/scenes/PrivacyScene.h"

#include "src/app/SceneRoutes.h"
#include "tests/scenes/FrontEndFixture.h"

#include <gtest/gtest.h>

namespace {

class PrivacySceneTest : public scenetest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        start(PrivacyScene::createScene());
        ASSERT_NE(runningLayer<PrivacyScene>(), nullptr);
    }
};

TEST_F(PrivacySceneTest, FirstStartGoesToTheNotice) {
    // The routes are installed first, because afterBoot() is read from the installed set.
    SceneRoutes::install();
    engine::RefPtr<engine::Scene> next(Routes::installed().afterBoot());
    ASSERT_NE(next.get(), nullptr);
    ASSERT_FALSE(next->getChildren().empty());
    EXPECT_NE(dynamic_cast<PrivacyScene*>(next->getChildren().front()), nullptr);
}

TEST_F(PrivacySceneTest, AcceptRecordsTheNoticeAndFadesIntoThePractice) {
    tap(PrivacyScene::ACCEPT);
    // Reloading before the read means that a value set in memory but not flushed would not pass.
    settings()->reload();
    EXPECT_TRUE(settings()->getBoolForKey("privacy", false)) << "the acceptance was not flushed";
    EXPECT_TRUE(director()->isTransitionRunning());
    // The steps bracket the change of scene: not yet after 0.45 s, done after 0.55 s.
    harness.stepSeconds(0.45);
    EXPECT_NE(runningName(), scenetest::practiceMark);
    harness.stepSeconds(0.1);
    EXPECT_EQ(runningName(), scenetest::practiceMark);

    // The next start of the app goes to the main menu.
    SceneRoutes::install();
    engine::RefPtr<engine::Scene> next(Routes::installed().afterBoot());
    ASSERT_NE(next.get(), nullptr);
    ASSERT_FALSE(next->getChildren().empty());
    EXPECT_NE(dynamic_cast<MenuLayer*>(next->getChildren().front()), nullptr);
}

TEST_F(PrivacySceneTest, OnlyTheEndOfATouchOnTheButtonActs) {
    engine::ui::Widget* accept = widget(PrivacyScene::ACCEPT);
    ASSERT_NE(accept, nullptr);
    const engine::Vec2 at = centreOf(accept);
    harness.touchBegan(at);
    // The finger lifts 300 points above the centre where it went down, so this touch must not
    // count as a tap.
    harness.touchMoved({at.x, at.y + 300});
    harness.touchEnded({at.x, at.y + 300});
    harness.stepFrames(1);
    auto* layer = runningLayer<PrivacyScene>();
    // These types are handed straight to the handler, which must ignore them even when the button
    // itself is the sender.
    for (auto type : {engine::ui::Widget::TouchEventType::Began, engine::ui::Widget::TouchEventType::Moved,
                      engine::ui::Widget::TouchEventType::Canceled}) {
        layer->onTouchEvent(accept, type);
    }
    harness.stepFrames(1);
    EXPECT_FALSE(settings()->getBoolForKey("privacy", false));
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_EQ(runningLayer<PrivacyScene>(), layer);
}

TEST_F(PrivacySceneTest, BackKeyIsNoWayOut) {
    back();
    back();
    EXPECT_FALSE(director()->isEnded());
    EXPECT_NE(runningLayer<PrivacyScene>(), nullptr);
    EXPECT_FALSE(settings()->getBoolForKey("privacy", false));
}

TEST_F(PrivacySceneTest, DocsPicture) {
    screenshot("privacy_notice");
}

} // namespace

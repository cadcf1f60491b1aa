/*
 * Drives dialogs with simulated touches and keys above a scene that has a full-screen button and a
 * back-key handler of its own. The fixture counts what reaches that scene, so a zero there means
 * the dialog kept the input to itself. Answers are counted through the callbacks, and closing is
 * seen by looking the dialog up by name. Tests of the pressed look hold a touch down and step a
 * frame before they read colours.
 */
#include "engine/ui/Dialog.h"

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/app/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture.h"
#include "engine/ui/Scale9Sprite.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using engine::ui::Dialog;
using engine::ui::Panel;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        layer = engine::Layer::create();
        scene->addChild(layer);
        harness.run(scene);
        harness.stepFrames(1);
        // What the scene beneath would do: a full-screen button and a back-key handler.
        behind = Panel::create();
        behind->setContentSize({540, 960});
        behind->setTouchEnabled(true);
        behind->addTouchEventListener([this](engine::Ref*, engine::ui::Widget::TouchEventType t) {
            // A tap also reports its beginning; counting the end alone makes one tap worth one.
            if (t == engine::ui::Widget::TouchEventType::Ended) {
                ++behindTaps;
            }
        });
        layer->addChild(behind);
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](engine::KeyCode k, engine::Event*) {
            // The comparison adds 1 for the back key and 0 for any other key.
            backKeys += k == engine::KeyCode::Back;
        };
        // Tied to the layer, the handler takes its turn by scene-graph order, which lets a dialog
        // shown above get the key first.
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys,
                                                                                                      layer);
    }
    // World coordinates, because the harness is given points on the screen and not points inside
    // the dialog.
    engine::Vec2 buttonCentre(Dialog* dialog) {
        const engine::Rect box = dialog->getButton()->getWorldBoundingBox();
        return {box.getMidX(), box.getMidY()};
    }

    testsupport::EngineHarness harness;
    // Plain pointers that own nothing: the layer is held by the scene and the panel by the layer.
    // The fixture is built anew for each test, so both counters start at zero.
    engine::Scene* scene = nullptr;
    engine::Layer* layer = nullptr;
    Panel* behind = nullptr;
    int behindTaps = 0;
    int backKeys = 0;
};

TEST_F(DialogTest, TakesEveryTouchAndClosesWithItsButton) {
    int closed = 0;
    Dialog* dialog = Dialog::show("d", "Title", {"one", "two"}, "OK", [&] { ++closed; });
    ASSERT_NE(dialog, nullptr);
    // This point is clear of the dialog's button but on the panel behind, so only the dialog can
    // be what stops the tap.
    harness.tap({20, 20});
    EXPECT_EQ(behindTaps, 0);
    EXPECT_EQ(Dialog::find("d"), dialog);
    harness.tap(buttonCentre(dialog));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Dialog::find("d"), nullptr);
    // The same point as the first tap now gets through, which shows that the panel was reachable
    // all along and the open dialog had blocked it.
    harness.tap({20, 20});
    EXPECT_EQ(behindTaps, 1);
}

TEST_F(DialogTest, BackKeyClosesItAndGoesNoFurther) {
    Dialog::show("d", "Title", {"line"}, "OK");
    harness.key(engine::KeyCode::Back);
    EXPECT_EQ(Dialog::find("d"), nullptr);
    EXPECT_EQ(backKeys, 0);
    // With the dialog gone the second press reaches the scene's handler; the first was used up by
    // closing.
    harness.key(engine::KeyCode::Back);
    EXPECT_EQ(backKeys, 1);
}

TEST_F(DialogTest, AQuestionRunsExactlyOneAnswerAndTheBackKeyDeclines) {
    struct Case {
        const char* what;
        int answer; // 0 the confirming button, 1 the declining one, 2 the back key
        int confirmed, declined;
    };
    // The back key expects the same counts as the declining button: confirmed 0, declined 1.
    const Case cases[] = {{"yes", 0, 1, 0}, {"no", 1, 0, 1}, {"back key", 2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int confirmed = 0, declined = 0;
        Dialog* ask = Dialog::ask("q", "Skip?", {}, "Yes", "No", [&] { ++confirmed; }, [&] { ++declined; });
        ASSERT_NE(ask, nullptr);
        ASSERT_NE(ask->getConfirmButton(), nullptr);
        // Both boxes are copied before any input, since an answer closes the dialog and its
        // buttons must not be used after that.
        const engine::Rect yes = ask->getConfirmButton()->getWorldBoundingBox();
        const engine::Rect no = ask->getButton()->getWorldBoundingBox();
        EXPECT_LT(no.getMaxX(), yes.getMinX()) << "two buttons side by side";
        if (c.answer == 0) {
            harness.tap({yes.getMidX(), yes.getMidY()});
        } else if (c.answer == 1) {
            harness.tap({no.getMidX(), no.getMidY()});
        } else {
            harness.key(engine::KeyCode::Back);
        }
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(declined, c.declined);
        EXPECT_EQ(Dialog::find("q"), nullptr);
        // The fixture's counters are not reset between the cases, so input leaking through in one
        // case would show in the later ones too.
        EXPECT_EQ(backKeys, 0);
        EXPECT_EQ(behindTaps, 0);
    }
    // A dialog with a single button reports no confirming one, so callers have to expect null
    // here.
    EXPECT_EQ(Dialog::show("d", "Title", {}, "OK")->getConfirmButton(), nullptr);
}

TEST_F(DialogTest, APressedButtonLightsUpWithItsLabelStillWhite) {
    struct Case {
        const char* what;
        bool confirming;
    };
    for (const Case& c : {Case{"yes", true}, Case{"no", false}}) {
        SCOPED_TRACE(c.what);
        // Both answers raise the same counter, so zero at the end means that neither ran.
        int answers = 0;
        Dialog* ask = Dialog::ask("q", "Skip?", {}, "Yes", "No", [&] { ++answers; }, [&] { ++answers; });
        ASSERT_NE(ask, nullptr);
        Panel* button = c.confirming ? ask->getConfirmButton() : ask->getButton();
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->getChildren().empty());
        // Without frames the label is the first child. A framed button has its background image
        // among the children as well, which is why the framed test walks through them all.
        engine::Node* label = button->getChildren().front();
        const engine::Rect box = button->getWorldBoundingBox();
        EXPECT_EQ(button->getBackgroundColor(), Dialog::buttonFill);

        // The touch stays down through the checks that follow; a full tap would answer the
        // question and close the dialog.
        harness.touchBegan({box.getMidX(), box.getMidY()});
        harness.stepFrames(1);
        const engine::Color3B lit = button->getBackgroundColor();
        // Each channel only has to be brighter than the plain fill. The exact colour is kept in
        // lit and compared when the finger comes back.
        EXPECT_GT(lit.r, Dialog::buttonFill.r);
        EXPECT_GT(lit.g, Dialog::buttonFill.g);
        EXPECT_GT(lit.b, Dialog::buttonFill.b);
        EXPECT_EQ(label->getDisplayedColor(), engine::Color3B::white());
        // The widget's own pressed look stays off even while the button is held, so the changed
        // fill alone shows the press.
        EXPECT_FALSE(button->looksPressed());

        // Off the button the light goes; back on it, it comes again; lifted outside nothing is answered.
        harness.touchMoved({box.getMidX(), box.getMaxY() + 40.0f});
        harness.stepFrames(1);
        EXPECT_EQ(button->getBackgroundColor(), Dialog::buttonFill);
        harness.touchMoved({box.getMidX(), box.getMidY()});
        harness.stepFrames(1);
        EXPECT_EQ(button->getBackgroundColor(), lit);
        harness.touchMoved({box.getMidX(), box.getMaxY() + 40.0f});
        // Lifted 40 units beyond the button's edge, the touch counts as cancelled: the fill
        // returns and no callback runs.
        harness.touchEnded({box.getMidX(), box.getMaxY() + 40.0f});
        harness.stepFrames(1);
        EXPECT_EQ(button->getBackgroundColor(), Dialog::buttonFill);
        EXPECT_EQ(answers, 0);
        // Nothing was answered, so the dialog is still open and has to be closed before the next
        // case asks under the same name.
        ask->close();
    }
}

TEST_F(DialogTest, AFramedLookDrawsBoxAndButtonsWithItsFramesAndShadesAPressedFrame) {
    engine::RefPtr<engine::Texture> texture = engine::Texture::createWithSize("dialog-sheet", 64, 64);
    // Registered under these names, the frames can be found by the second dialog below, while the
    // first one asks for names that were never added.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::create(texture, engine::Rect(0, 0, 48, 48)), "test_box.png");
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::create(texture, engine::Rect(0, 0, 48, 48)), "test_button.png");
    // Frames the cache does not know leave the plain fills.
    Dialog* plain = Dialog::ask("q", "Skip?", {}, "Yes", "No", [] {}, [] {}, {"no_box.png", "no_button.png"});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getButton()->getBackgroundImage(), nullptr);
    EXPECT_EQ(plain->getButton()->getBackgroundColor(), Dialog::buttonFill);
    // The button's parent is the box itself. The cast is unchecked and relies on the box being a
    // Panel directly above its buttons.
    EXPECT_EQ(static_cast<Panel*>(plain->getButton()->getParent())->getBackgroundImage(), nullptr);
    plain->close();

    int answers = 0;
    Dialog* ask = Dialog::ask("q", "Skip?", {}, "Yes", "No", [&] { ++answers; }, [&] { ++answers; },
                              {"test_box.png", "test_button.png"});
    ASSERT_NE(ask, nullptr);
    auto* box = static_cast<Panel*>(ask->getButton()->getParent());
    ASSERT_NE(box->getBackgroundImage(), nullptr);
    for (Panel* button : {ask->getButton(), ask->getConfirmButton()}) {
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->getBackgroundImage(), nullptr);
        // The frame is 48 x 48, so equal sizes mean the image was fitted to the button and not
        // left at its own size.
        EXPECT_EQ(button->getBackgroundImage()->getContentSize(), button->getContentSize());
        const engine::Rect at = button->getWorldBoundingBox();
        harness.touchBegan({at.getMidX(), at.getMidY()});
        harness.stepFrames(1);
        // A framed button shows the press by tinting its image, where a plain one changes its
        // fill.
        EXPECT_EQ(button->getBackgroundImage()->getColor(), Dialog::pressedFrameTint);
        // Only the background image may take the tint; every other child, the label included, has
        // to stay white.
        for (engine::Node* child : button->getChildren()) {
            EXPECT_EQ(child->getDisplayedColor(), child == button->getBackgroundImage() ? Dialog::pressedFrameTint
                                                                                        : engine::Color3B::white());
        }
        // Letting go outside leaves the question unanswered. The dialog must stay open, because
        // the loop still has the second button to press.
        harness.touchMoved({at.getMidX(), at.getMaxY() + 40.0f});
        harness.touchEnded({at.getMidX(), at.getMaxY() + 40.0f});
        harness.stepFrames(1);
        EXPECT_EQ(button->getBackgroundImage()->getColor(), engine::Color3B::white());
    }
    EXPECT_EQ(answers, 0);
    ask->close();
}

TEST_F(DialogTest, ShowingAgainReplacesTheDialogOfThatName) {
    Dialog::show("d", "First", {}, "OK");
    Dialog* second = Dialog::show("d", "Second", {}, "OK");
    // The frame gives the replaced dialog time to leave the scene before nodes of that name are
    // counted.
    harness.stepFrames(1);
    EXPECT_EQ(testsupport::EngineHarness::findAllByName("d").size(), 1u);
    // The survivor has to be the newer dialog; a count of one would also hold if the second call
    // had been ignored.
    EXPECT_EQ(Dialog::find("d"), second);
    EXPECT_EQ(second->getTitle(), "Second");
}

} // namespace

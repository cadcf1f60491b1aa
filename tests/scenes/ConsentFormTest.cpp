/*
 * Opens the consent form from each place that leads to it, presses its buttons or the back key,
 * and checks the stored choice, the screen that follows and what the form itself shows. The return
 * target given at creation decides where the form leads, and the choice passes through the
 * settings under "consent_choice". Leaving without a choice must not alter that value. The last
 * tests look at the layout in six languages and take a picture.
 */
#include "src/scenes/ConsentForm.h"

#include "engine/platform/Language.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichText.h"
#include "tests/scenes/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

class ConsentFormTest : public scenetest::FrontEndFixture {
protected:
    // Starts a new scene on each call and points form at its layer, so a pointer kept from an
    // earlier call must not be used afterwards.
    void openForm(ConsentForm::RETURN_SCENE_ID target = ConsentForm::RETURN_TO_MENU) {
        start(ConsentForm::createScene(target));
        form = runningLayer<ConsentForm>();
        ASSERT_NE(form, nullptr);
    }
    /// Normalised height of the tick, or nothing when no tick is shown.
    std::optional<float> tickRow() const {
        for (engine::Node* child : form->getChildren()) {
            // The tick has no name to look up, so it is recognised as the direct sprite child with
            // draw order 10. Another sprite at that order would be mistaken for it.
            if (dynamic_cast<engine::Sprite*>(child) && child->getLocalZOrder() == 10) {
                return child->getPosition().y / form->getContentSize().height;
            }
        }
        return std::nullopt;
    }

    ConsentForm* form = nullptr;
};

TEST_F(ConsentFormTest, TickStandsBesideTheStoredChoiceWhenReopened) {
    openForm();
    EXPECT_FALSE(tickRow().has_value()) << "no choice stored yet";
    struct Case {
        int button;
        int stored;
        float row;
    };
    // Rows are fractions of the form's height, so they hold at any screen size: the tick stands at
    // 0.3 for the first choice and at 0.2 for the second.
    const Case cases[] = {{ConsentForm::PERSONALISED, 1, 0.3f}, {ConsentForm::NON_PERSONALISED, 2, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        openForm();
        tap(c.button);
        // Reloading first makes sure that the value was really stored and is not just held in
        // memory.
        settings()->reload();
        EXPECT_EQ(settings()->getIntegerForKey("consent_choice", 0), c.stored);
        EXPECT_EQ(config()->getConsentChoice(), c.stored);
        EXPECT_NE(runningLayer<MenuLayer>(), nullptr);
        // The tick is read when a form is created, so the check needs a new form and not the one
        // that was tapped.
        openForm();
        ASSERT_TRUE(tickRow().has_value());
        EXPECT_NEAR(*tickRow(), c.row, 0.001f);
    }
}

TEST_F(ConsentFormTest, StoredValueOutsideTheChoicesShowsNoTick) {
    // 3 lies just past the two valid choices and must not be rounded to the nearest row.
    settings()->setIntegerForKey("consent_choice", 3);
    openForm();
    EXPECT_FALSE(tickRow().has_value());
}

/// Each way into the form, and whether leaving it without a choice opens the settings again.
const std::pair<ConsentForm::RETURN_SCENE_ID, bool> waysIn[] = {
    {ConsentForm::RETURN_TO_MENU, false},
    {ConsentForm::RETURN_TO_LEVELS, false},
    {ConsentForm::RETURN_TO_SETTINGS, true},
};

TEST_F(ConsentFormTest, BackLeavesTheChoiceAndReturnsAtOnceToTheSettingsOrTheMenu) {
    settings()->setIntegerForKey("consent_choice", 2);
    for (const auto& [target, settingsOpen] : waysIn) {
        SCOPED_TRACE(target);
        openForm(target);
        // A form opened on the way to the levels also goes back to the menu; making a choice is
        // what leads on to the levels.
        tap(ConsentForm::BACK);
        // The scene is replaced without a fade, so the new layer can be checked without stepping
        // time.
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), settingsOpen));
        EXPECT_EQ(settings()->getIntegerForKey("consent_choice", 0), 2);
    }
}

TEST_F(ConsentFormTest, ChoiceFromTheSettingsReturnsToThem) {
    for (int button : {ConsentForm::PERSONALISED, ConsentForm::NON_PERSONALISED}) {
        SCOPED_TRACE(button);
        openForm(ConsentForm::RETURN_TO_SETTINGS);
        tap(button);
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), true));
        // The button tags double as the stored values, 1 and 2, so changing the tags would change
        // what saved settings mean.
        EXPECT_EQ(settings()->getIntegerForKey("consent_choice", 0), button);
    }
}

TEST_F(ConsentFormTest, ChoiceFromLevelSelectionFadesBackThere) {
    openForm(ConsentForm::RETURN_TO_LEVELS);
    tap(ConsentForm::PERSONALISED);
    EXPECT_TRUE(director()->isTransitionRunning());
    // Long enough for the fade to finish, after which the level selection is the running scene.
    harness.stepSeconds(0.55);
    EXPECT_EQ(runningName(), scenetest::levelsMark);
    EXPECT_EQ(settings()->getIntegerForKey("consent_choice", 0), 1);
}

TEST_F(ConsentFormTest, OtherTouchPhasesDoNothingAndTheBackKeyIsTheBackButton) {
    openForm();
    for (int tag : {ConsentForm::BACK, ConsentForm::PERSONALISED, ConsentForm::NON_PERSONALISED}) {
        for (auto type :
             {engine::ui::Widget::TouchEventType::Began, engine::ui::Widget::TouchEventType::Moved,
              engine::ui::Widget::TouchEventType::Canceled}) {
            // Calls the handler directly with the phases that come before or instead of a
            // completed tap.
            form->onTouchEvent(widget(tag), type);
        }
    }
    EXPECT_EQ(runningLayer<ConsentForm>(), form);
    // From every way in, the back key leads where the back button does, choice unchanged.
    for (const auto& [target, settingsOpen] : waysIn) {
        SCOPED_TRACE(target);
        openForm(target);
        back();
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_TRUE(scenetest::menuWithSettings(runningLayer<MenuLayer>(), settingsOpen));
        // On this screen the back key must lead back and not quit the app.
        EXPECT_FALSE(director()->isEnded());
        EXPECT_EQ(settings()->getIntegerForKey("consent_choice", 0), 0);
    }
}

TEST_F(ConsentFormTest, LogoAndTextStandClearOfEachOtherAndOfTheFrameInEveryLanguage) {
    // Points between the frame's edge and the logo, the logo and the title, the text and the frame's bottom.
    constexpr float least = 12.0f;
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        SCOPED_TRACE(code);
        engine::Language::setOverride(code);
        // The texts have to be reloaded after the language changes and before the form is built
        // from them.
        LocalizedStrings::getInstance()->reload();
        openForm();
        engine::ui::ImageView* logo = nullptr;
        engine::ui::RichText* message = nullptr;
        engine::Node* frame = nullptr;
        // If there were several images or rich texts, the last one drawn would be kept. The frame
        // is taken to be the parent of the logo.
        form->walkInDrawOrder([&](engine::Node* node) {
            if (auto* image = dynamic_cast<engine::ui::ImageView*>(node)) {
                logo = image;
                frame = node->getParent();
            } else if (auto* rich = dynamic_cast<engine::ui::RichText*>(node)) {
                message = rich;
            }
        });
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(message->getParent(), frame);
        // Without any text runs the extreme start values below would survive, and both text
        // distances would pass unchecked.
        ASSERT_FALSE(message->getChildren().empty());
        const engine::Rect box = frame->getWorldBoundingBox();
        const engine::Rect mark = logo->getWorldBoundingBox();
        // Start beyond any real coordinate, so the first run replaces both. With y growing
        // upwards, a run at y 40 with height 20 reaches from 40 to 60; the highest top and the
        // lowest bottom of all runs are kept, converted to world coordinates.
        float firstTop = -1e9f, lastBottom = 1e9f;
        for (engine::Node* run : message->getChildren()) {
            lastBottom = std::min(lastBottom, message->convertToWorldSpace(run->getPosition()).y);
            firstTop = std::max(firstTop, message->convertToWorldSpace({run->getPositionX(),
                                                                        run->getPositionY() +
                                                                            run->getContentSize().height})
                                              .y);
        }
        EXPECT_GE(box.getMaxY() - mark.getMaxY(), least) << "logo to the frame's top";
        EXPECT_GE(mark.getMinY() - firstTop, least) << "title to the logo";
        EXPECT_GE(lastBottom - box.getMinY(), least) << "text to the frame's bottom";
        // Sideways the logo just has to stay inside the frame, with no minimum gap.
        EXPECT_GE(mark.getMinX(), box.getMinX());
        EXPECT_LE(mark.getMaxX(), box.getMaxX());
    }
    // The override and the loaded texts are shared by the whole process, so both are put back for
    // the tests that follow.
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(ConsentFormTest, DocsPicture) {
    // A stored choice makes the tick visible in the picture. Nothing is compared here.
    settings()->setIntegerForKey("consent_choice", 1);
    openForm();
    screenshot("consent_form");
}

} // namespace

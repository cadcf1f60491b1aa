#include "engine/platform/web/WebInput.h"

#include "engine/base/RefPtr.h"
#include "engine/platform/View.h"

#include <gtest/gtest.h>

namespace {

TEST(WebInputTest, KeysAreTheDesktops) {
    struct Case {
        const char* key;
        const char* code;
        engine::KeyCode expected;
    };
    const Case cases[] = {
        {"Escape", "Escape", engine::KeyCode::Back},
        {"Backspace", "Backspace", engine::KeyCode::Back},
        {"ArrowLeft", "ArrowLeft", engine::KeyCode::Left},
        {"ArrowRight", "ArrowRight", engine::KeyCode::Right},
        {"Enter", "Enter", engine::KeyCode::Enter},
        {" ", "Space", engine::KeyCode::Space},
        {"a", "KeyA", engine::KeyCode::A},
        // Letters by their place: an AZERTY 'q' is where a QWERTY 'a' is.
        {"q", "KeyA", engine::KeyCode::A},
        {"D", "KeyD", static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::A) + 3)},
        {"7", "Digit7", static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Digit0) + 7)},
        {"Shift", "ShiftLeft", engine::KeyCode::None},
        {"F5", "F5", engine::KeyCode::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::WebInput::mapKey(c.key, c.code), c.expected) << c.key;
    }
}

TEST(WebInputTest, ArrowsAndADSteerWhileEitherKeyOfASideIsHeld) {
    engine::WebInput input;
    EXPECT_EQ(engine::WebInput::steeringDirection("ArrowLeft", "ArrowLeft"), -1);
    EXPECT_EQ(engine::WebInput::steeringDirection("d", "KeyD"), 1);
    EXPECT_EQ(engine::WebInput::steeringDirection("w", "KeyW"), 0);
    EXPECT_EQ(input.steer("ArrowLeft", "ArrowLeft", true), -1.0f);
    EXPECT_EQ(input.steer("a", "KeyA", true), std::nullopt); // A as well as the left arrow
    EXPECT_EQ(input.steer("ArrowLeft", "ArrowLeft", false), std::nullopt); // A still held
    EXPECT_EQ(input.steer("d", "KeyD", true), 0.0f); // both sides: no steering
    EXPECT_EQ(input.steer("a", "KeyA", false), 1.0f);
    EXPECT_EQ(input.steer("w", "KeyW", true), std::nullopt);
    EXPECT_EQ(input.releaseAll(), 0.0f);
    EXPECT_EQ(input.steer("ArrowRight", "ArrowRight", false), std::nullopt); // a release alone changes nothing
}

TEST(WebInputTest, FingersTakeTheLowestFreeIdFromOne) {
    engine::WebInput input;
    EXPECT_EQ(input.fingerId(501, true), 1);
    EXPECT_EQ(input.fingerId(502, true), 2);
    EXPECT_EQ(input.fingerId(501, false), 1);
    EXPECT_EQ(input.fingerId(999, false), -1);
    input.releaseFinger(501);
    EXPECT_EQ(input.fingerId(503, true), 1);
    EXPECT_EQ(input.fingerId(502, true), 2);
}

TEST(WebInputTest, CssPointsReachTheDesignAreaThroughTheLetterbox) {
    // A 400 x 700 CSS canvas at devicePixelRatio 2 shows the 540 x 960 design area letterboxed.
    engine::RefPtr<engine::View> view(engine::View::create("test", engine::Size{800, 1400}));
    view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
    const engine::Size css{400, 700};
    const engine::Vec2 centre = engine::WebInput::toDesign(200, 350, *view, css);
    EXPECT_NEAR(centre.x, 270.0f, 0.01f);
    EXPECT_NEAR(centre.y, 480.0f, 0.01f);
    // The design area is 393.75 CSS points wide, centred: its left edge is x = 3.125 in CSS.
    const engine::Vec2 left = engine::WebInput::toDesign(3.125f, 350, *view, css);
    EXPECT_NEAR(left.x, 0.0f, 0.05f);
    const engine::Vec2 border = engine::WebInput::toDesign(1.0f, 350, *view, css);
    EXPECT_LT(border.x, 0.0f);
}

} // namespace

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

TEST(WebInputTest, TheDrawingBufferIsTheCssSizeTimesTheRatioWithItsLongerSideCapped) {
    using engine::Size;
    using engine::WebInput;
    // Within the cap: CSS x device pixels.
    Size b = WebInput::drawingBufferSize(Size{360, 640}, 2.0, 1920);
    EXPECT_EQ(b.width, 720.0f);
    EXPECT_EQ(b.height, 1280.0f);
    // 390 x 844 at 3 would be 1170 x 2532: the ratio drops to 1920 / 844.
    b = WebInput::drawingBufferSize(Size{390, 844}, 3.0, 1920);
    EXPECT_EQ(b.height, 1920.0f);
    EXPECT_EQ(b.width, 887.0f);
    // Landscape: the longer side is the width.
    b = WebInput::drawingBufferSize(Size{844, 390}, 3.0, 960);
    EXPECT_EQ(b.width, 960.0f);
    EXPECT_EQ(b.height, 444.0f);
    // Never below one buffer pixel per CSS pixel, however large the window.
    b = WebInput::drawingBufferSize(Size{1500, 2400}, 2.0, 1920);
    EXPECT_EQ(b.width, 1500.0f);
    EXPECT_EQ(b.height, 2400.0f);
    // Fractional ratios round to whole pixels; an empty box is still one pixel.
    b = WebInput::drawingBufferSize(Size{411, 731}, 2.625, 1920);
    EXPECT_EQ(b.width, 1079.0f);
    EXPECT_EQ(b.height, 1919.0f);
    b = WebInput::drawingBufferSize(Size{0, 0}, 3.0, 1920);
    EXPECT_EQ(b.width, 1.0f);
    EXPECT_EQ(b.height, 1.0f);
}

TEST(WebInputTest, APageTooSmallForTheDesignDrawsItAtAPixelAPoint) {
    using engine::Size;
    using engine::WebInput;
    const Size design{540, 960};
    // A short desktop window at one device pixel: 700 CSS pixels high would show 960 points in 700
    // pixels; the buffer grows until the design area has its 960.
    Size b = WebInput::drawingBufferSize(Size{1200, 700}, 1.0, 1920, design);
    EXPECT_EQ(b.height, 960.0f);
    EXPECT_EQ(b.width, 1646.0f);
    // A phone turned, past the cap: the design's pixels come first.
    b = WebInput::drawingBufferSize(Size{844, 390}, 3.0, 960, design);
    EXPECT_EQ(b.height, 960.0f);
    EXPECT_EQ(b.width, 2078.0f);
    // The software renderer's cap of 960 on phones in portrait: a 9:16 page draws exactly the design
    // area; a taller one is held at a pixel a point across its width (the cap alone would give 443).
    b = WebInput::drawingBufferSize(Size{360, 640}, 2.0, 960, design);
    EXPECT_EQ(b.width, 540.0f);
    EXPECT_EQ(b.height, 960.0f);
    b = WebInput::drawingBufferSize(Size{390, 844}, 3.0, 960, design);
    EXPECT_EQ(b.width, 540.0f);
    EXPECT_EQ(b.height, 1169.0f);
    // Narrow: the width limits the show-all area.
    b = WebInput::drawingBufferSize(Size{300, 900}, 1.0, 1920, design);
    EXPECT_EQ(b.width, 540.0f);
    EXPECT_EQ(b.height, 1620.0f);
    // Pages that already give a point a pixel or more keep their size.
    b = WebInput::drawingBufferSize(Size{390, 844}, 3.0, 1920, design);
    EXPECT_EQ(b.height, 1920.0f);
    EXPECT_EQ(b.width, 887.0f);
    b = WebInput::drawingBufferSize(Size{540, 960}, 1.0, 1920, design);
    EXPECT_EQ(b.width, 540.0f);
    EXPECT_EQ(b.height, 960.0f);
}

TEST(WebInputTest, TouchesMapExactlyThroughACappedBuffer) {
    // A 390 x 844 canvas at 3, capped to 887 x 1920: the design area's corners and centre land where
    // the page puts them in CSS pixels (show-all, 390 / 540 CSS pixels a point), to within the
    // rounding of the buffer to whole pixels (887 for 887.2: less than half a buffer pixel, which is
    // 0.6 points here).
    const engine::Size css{390, 844};
    const engine::Size buffer = engine::WebInput::drawingBufferSize(css, 3.0, 1920);
    engine::RefPtr<engine::View> view(engine::View::create("test", buffer));
    view->setDesignResolutionSize(540, 960, engine::ResolutionPolicy::ShowAll);
    const float scale = 390.0f / 540.0f;
    const float top = (844.0f - 960.0f * scale) / 2.0f;
    const engine::Vec2 centre = engine::WebInput::toDesign(195.0f, 422.0f, *view, css);
    EXPECT_NEAR(centre.x, 270.0f, 0.01f);
    EXPECT_NEAR(centre.y, 480.0f, 0.01f);
    const engine::Vec2 corner = engine::WebInput::toDesign(0.0f, top, *view, css);
    EXPECT_NEAR(corner.x, 0.0f, 0.25f);
    EXPECT_NEAR(corner.y, 960.0f, 0.25f);
    const engine::Vec2 other = engine::WebInput::toDesign(390.0f, top + 960.0f * scale, *view, css);
    EXPECT_NEAR(other.x, 540.0f, 0.25f);
    EXPECT_NEAR(other.y, 0.0f, 0.25f);
}

} // namespace

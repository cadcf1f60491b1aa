/*
 * Tests the translation of single SDL events into the engine's InputEvent: touches from the mouse
 * and fingers, keys, and window changes. Window positions go through toDesign, which undoes the
 * letterbox of a given view and flips y to run upwards. SdlInput keeps state between calls, namely
 * the held mouse button, its last position and the ids of fingers that are down, so the touch
 * tests send their events in order through one object. No window is opened; the view is built
 * directly with a fixed size.
 */
#include "engine/platform/sdl/SdlInput.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/View.h"
#include "tests/engine/platform/sdl/SdlTestEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using Kind = InputEvent::Kind;
using Phase = EventTouch::Phase;
using namespace sdltest;

namespace {

// A landscape frame around a portrait design, so that the letterbox offset and the scale both
// matter in the expected positions.
RefPtr<View> wideView() {
    RefPtr<View> view(View::create("test", Size{1280, 720}));
    view->setDesignResolutionSize(540, 960, ResolutionPolicy::ShowAll);
    return view;
}

} // namespace

TEST(SdlInput, LetterboxMapsWindowPointsToDesignPoints) {
    RefPtr<View> view = wideView();
    const Size window{1280, 720};
    struct Case {
        const char* what;
        float x, y;
        Vec2 design;
        bool inside;
    };
    // 540 × 960 at scale 0.75 is a 405 × 720 column from x = 437.5.
    const Case cases[] = {
        {"window centre", 640, 360, {270, 480}, true},
        {"canvas top-left corner", 437.5f, 0, {0, 960}, true},
        {"canvas bottom-right corner", 842.5f, 720, {540, 0}, true},
        {"left border", 100, 360, {(100 - 437.5f) / 0.75f, 480}, false},
        {"right border", 1200, 360, {(1200 - 437.5f) / 0.75f, 480}, false},
    };
    for (const Case& c : cases) {
        // Points on the bars are not clamped: x = 100 maps to -337.5 / 0.75 = -450, outside the
        // canvas.
        const Vec2 p = SdlInput::toDesign(c.x, c.y, *view, window);
        EXPECT_NEAR(p.x, c.design.x, 1e-3) << c.what;
        EXPECT_NEAR(p.y, c.design.y, 1e-3) << c.what;
        // Both limits count as inside, because the canvas corners map exactly to 0, 540 and 960.
        const bool inside = p.x >= 0 && p.x <= 540 && p.y >= 0 && p.y <= 960;
        EXPECT_EQ(inside, c.inside) << c.what;
    }
    // On a high-density screen the window measures half the drawable: the same place maps the same.
    const Vec2 dense = SdlInput::toDesign(320, 180, *view, Size{640, 360});
    // The view's frame is twice this window in each direction, so (320, 180) is first scaled to
    // (640, 360), the centre.
    EXPECT_NEAR(dense.x, 270, 1e-3);
    EXPECT_NEAR(dense.y, 480, 1e-3);
}

TEST(SdlInput, LeftMouseButtonIsTouchZeroAndOtherMiceAreIgnored) {
    RefPtr<View> view = wideView();
    SdlInput input;
    const Size window{1280, 720};
    // For steps of Kind::None the phase is just a filler and is not compared.
    struct Step {
        SDL_Event event;
        Kind kind;
        Phase phase;
    };
    // The steps depend on each other. Movement counts only while the left button is held, and a
    // second press during a hold is dropped. SDL_TOUCH_MOUSEID marks mouse events SDL makes up
    // from a finger; accepting them would report the same touch twice.
    const std::vector<Step> steps = {
        {mouseMotion(640, 360), Kind::None, Phase::Began},
        {mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360, SDL_BUTTON_RIGHT), Kind::None, Phase::Began},
        {mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), Kind::None,
         Phase::Began},
        {mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360), Kind::Touch, Phase::Began},
        {mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360), Kind::None, Phase::Began},
        {mouseMotion(700, 300), Kind::Touch, Phase::Moved},
        {mouseButton(SDL_MOUSEBUTTONUP, 700, 300), Kind::Touch, Phase::Ended},
        {mouseMotion(640, 360), Kind::None, Phase::Began},
        {mouseButton(SDL_MOUSEBUTTONUP, 640, 360), Kind::None, Phase::Began},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const InputEvent out = input.translate(steps[i].event, *view, window);
        EXPECT_EQ(out.kind, steps[i].kind) << "step " << i;
        if (out.kind == Kind::Touch) {
            EXPECT_EQ(out.phase, steps[i].phase) << "step " << i;
            // Zero is kept for the mouse; fingers are numbered from 1.
            EXPECT_EQ(out.touchId, 0) << "step " << i;
        }
    }
    // Focus lost with the button held: the touch is cancelled where it was last seen, once.
    input.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360), *view, window);
    // Moves to the window's top edge, y = 0, which is 960 in design points. The focus event
    // carries no position, so the cancelled touch has to use this one.
    input.translate(mouseMotion(640, 0), *view, window);
    const InputEvent cancelled = input.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), *view, window);
    EXPECT_EQ(cancelled.kind, Kind::Touch);
    EXPECT_EQ(cancelled.phase, Phase::Cancelled);
    EXPECT_NEAR(cancelled.point.y, 960, 1e-3);
    EXPECT_EQ(input.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), *view, window).kind, Kind::None);
    // The real release arrives after the cancellation and must not end the touch a second time.
    EXPECT_EQ(input.translate(mouseButton(SDL_MOUSEBUTTONUP, 640, 360), *view, window).kind, Kind::None);

    // A cancelled touch does not block the next press, which reports its own position and not the
    // remembered one.
    const InputEvent moved = input.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360), *view, window);
    EXPECT_NEAR(moved.point.x, 270, 1e-3);
    EXPECT_NEAR(moved.point.y, 480, 1e-3);
}

TEST(SdlInput, FingersGetTheLowestFreeIdAndPositionsFromWindowFractions) {
    RefPtr<View> view = wideView();
    SdlInput input;
    const Size window{1280, 720};
    const InputEvent a = input.translate(finger(SDL_FINGERDOWN, 1001, 0.5f, 0.5f), *view, window);
    // Finger positions are fractions of the window: 0.25 of 720 is 180, and 960 - 180 / 0.75 =
    // 720.
    const InputEvent b = input.translate(finger(SDL_FINGERDOWN, 2002, 0.5f, 0.25f), *view, window);
    EXPECT_EQ(a.kind, Kind::Touch);
    EXPECT_EQ(a.touchId, 1);
    EXPECT_EQ(b.touchId, 2);
    EXPECT_NEAR(a.point.x, 270, 1e-3);
    EXPECT_NEAR(a.point.y, 480, 1e-3);
    EXPECT_NEAR(b.point.y, 720, 1e-3);
    const InputEvent moved = input.translate(finger(SDL_FINGERMOTION, 2002, 0.5f, 0.5f), *view, window);
    EXPECT_EQ(moved.phase, Phase::Moved);
    // The touch is found by SDL's finger id, so 2002 keeps the 2 it was given when it went down.
    EXPECT_EQ(moved.touchId, 2);
    const InputEvent up = input.translate(finger(SDL_FINGERUP, 1001, 0.5f, 0.5f), *view, window);
    EXPECT_EQ(up.phase, Phase::Ended);
    EXPECT_EQ(up.touchId, 1);
    // Finger 1001 has been lifted and 2002 still holds 2, so the lowest free number is 1 again.
    EXPECT_EQ(input.translate(finger(SDL_FINGERDOWN, 3003, 0.1f, 0.1f), *view, window).touchId, 1);
    // A finger never seen going down is ignored.
    EXPECT_EQ(input.translate(finger(SDL_FINGERMOTION, 4004, 0.1f, 0.1f), *view, window).kind, Kind::None);
}

TEST(SdlInput, KeysAndWindowStateChanges) {
    RefPtr<View> view = wideView();
    SdlInput input;
    const Size window{1280, 720};
    // The key and pressed fields matter only where the kind is Key; the other rows hold fillers.
    struct Case {
        const char* what;
        SDL_Event event;
        Kind kind;
        KeyCode key;
        bool pressed;
    };
    // Several physical keys lead to Back. Letters count on from KeyCode::A, so q, the seventeenth,
    // is A + 16; the digit 7 becomes 55, its character code. Keys without a mapping yield
    // Kind::None instead of a key event with no code.
    const Case cases[] = {
        {"escape released", key(SDL_KEYUP, SDLK_ESCAPE), Kind::Key, KeyCode::Back, false},
        {"backspace released", key(SDL_KEYUP, SDLK_BACKSPACE), Kind::Key, KeyCode::Back, false},
        {"android back pressed", key(SDL_KEYDOWN, SDLK_AC_BACK), Kind::Key, KeyCode::Back, true},
        {"auto-repeat is dropped", key(SDL_KEYDOWN, SDLK_ESCAPE, true), Kind::None, KeyCode::None, false},
        {"letter", key(SDL_KEYUP, SDLK_q), Kind::Key, static_cast<KeyCode>(static_cast<int>(KeyCode::A) + 16),
         false},
        {"digit", key(SDL_KEYUP, SDLK_7), Kind::Key, static_cast<KeyCode>(55), false},
        {"unmapped key", key(SDL_KEYUP, SDLK_F5), Kind::None, KeyCode::None, false},
        {"minimised", windowEvent(SDL_WINDOWEVENT_MINIMIZED), Kind::EnterBackground, KeyCode::None, false},
        {"restored", windowEvent(SDL_WINDOWEVENT_RESTORED), Kind::EnterForeground, KeyCode::None, false},
        {"resized", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), Kind::Resized, KeyCode::None, false},
    };
    for (const Case& c : cases) {
        const InputEvent out = input.translate(c.event, *view, window);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        if (c.kind == Kind::Key) {
            EXPECT_EQ(out.key, c.key) << c.what;
            EXPECT_EQ(out.pressed, c.pressed) << c.what;
        }
    }
    // Pins the number itself, so a reordering of the enum does not change it unnoticed.
    EXPECT_EQ(static_cast<int>(KeyCode::Back), 6);
    // Zeroed first, because only the type is filled in.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(input.translate(quit, *view, window).kind, Kind::Quit);
}

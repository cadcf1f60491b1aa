/*
 * Checks how SDL events turn into steering, back-key and device reports, using events built by
 * hand so that no keyboard or pad is needed. A table sends event sequences through translate() and
 * compares the report after each event, because an answer depends on what earlier events left
 * held. A second test looks at the other fields translate() fills in. The last one goes through
 * apply() and the Director, stepping frames so that steering arrives as drag events and the back
 * button as a key release.
 */
#include "engine/platform/sdl/SdlControls.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "tests/engine/platform/sdl/SdlTestEvents.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

SDL_Event key(bool down, SDL_Keycode sym, bool repeat = false) {
    return sdltest::key(down ? SDL_KEYDOWN : SDL_KEYUP, sym, repeat);
}

// Takes an int so that computed values such as -halfway need no cast at the call. The value must
// fit Sint16, which runs from -32768 to 32767.
SDL_Event stick(SDL_JoystickID pad, int value, Uint8 axis = SDL_CONTROLLER_AXIS_LEFTX) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = axis;
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event button(SDL_JoystickID pad, Uint8 which, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = which;
    return e;
}

// SDL gives `which` two meanings here: a device index when a pad is added, an instance id when one
// is removed.
SDL_Event device(Uint32 type, Sint32 which) {
    SDL_Event e{};
    e.type = type;
    e.cdevice.which = which;
    return e;
}

SDL_Event focusLost() {
    return sdltest::windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
}

// Full deflection.
constexpr float full = 1.0f;
// A stick pushed halfway past its dead zone.
const int halfway = SdlControls::deadZone + (32767 - SdlControls::deadZone) / 2;

// `events` and `reported` run in parallel and need the same length. Left is negative and right
// positive, from -full to full.
struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    /// The steering reported by each event: nullopt when it did not change.
    std::vector<std::optional<float>> reported;
};

TEST(SdlControlsTest, KeysPadsAndSticksBecomeOneDeflection) {
    // Answers within a row build on one another. With both arrows, left gives -1, adding right
    // brings the sum to 0, which counts as a change, and letting go of left leaves +1. When D
    // joins a held right arrow the result stays at +1, so nothing is reported.
    const std::vector<Case> cases = {
        {"left arrow held and released", {key(true, SDLK_LEFT), key(false, SDLK_LEFT)}, {-full, 0.0f}},
        {"key repeat changes nothing",
         {key(true, SDLK_RIGHT), key(true, SDLK_RIGHT, true)},
         {full, std::nullopt}},
        {"both arrows cancel out",
         {key(true, SDLK_LEFT), key(true, SDLK_RIGHT), key(false, SDLK_LEFT)},
         {-full, 0.0f, full}},
        {"other keys do not steer", {key(true, SDLK_UP), key(true, SDLK_w)}, {std::nullopt, std::nullopt}},
        {"A and D steer as the arrows", {key(true, SDLK_a), key(false, SDLK_a), key(true, SDLK_d)}, {-full, 0.0f, full}},
        {"an arrow and its letter held, one let go",
         {key(true, SDLK_RIGHT), key(true, SDLK_d), key(false, SDLK_RIGHT), key(false, SDLK_d)},
         {full, std::nullopt, std::nullopt, 0.0f}},
        {"focus lost releases held keys", {key(true, SDLK_RIGHT), focusLost()}, {full, 0.0f}},
        {"stick inside the dead zone",
         {stick(0, SdlControls::deadZone), stick(0, -SdlControls::deadZone)},
         {std::nullopt, std::nullopt}},
        {"stick in proportion",
         {stick(0, 32767), stick(0, -halfway), stick(0, -32768), stick(0, 0)},
         {full, -full * 0.5f, -full, 0.0f}},
        {"vertical axis ignored", {stick(0, 32767, SDL_CONTROLLER_AXIS_LEFTY)}, {std::nullopt}},
        {"d-pad wins over the stick",
         {stick(1, -32767), button(1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true),
          button(1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)},
         {-full, full, -full}},
        {"unplugged pad stops steering",
         {button(4, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), device(SDL_CONTROLLERDEVICEREMOVED, 4)},
         {-full, 0.0f}},
        {"the stronger of two sticks",
         {stick(1, halfway), stick(2, -32767), stick(2, 0)},
         {full * 0.5f, -full, full * 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, or a key or stick still held at the end of one row would
        // shift the next.
        SdlControls controls;
        // Stops here on a mistyped row, before the loop could index past the end of the shorter
        // list.
        ASSERT_EQ(c.events.size(), c.reported.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const auto out = controls.translate(c.events[i]);
            // Asserted because the comparison below dereferences the expected value whenever a
            // steering value came out.
            ASSERT_EQ(out.steering.has_value(), c.reported[i].has_value()) << "event " << i;
            if (out.steering) {
                // The tolerance covers the rounding in `halfway` and is still far smaller than the
                // step from half to full deflection.
                EXPECT_NEAR(*out.steering, *c.reported[i], 0.05f) << "event " << i;
            }
        }
    }
}

TEST(SdlControlsTest, StartAndBackButtonsAreTheBackKeyAndDevicesAreReported) {
    SdlControls controls;
    EXPECT_EQ(controls.translate(button(0, SDL_CONTROLLER_BUTTON_START, true)).back,
              std::optional<bool>(true));
    EXPECT_EQ(controls.translate(button(0, SDL_CONTROLLER_BUTTON_START, false)).back,
              std::optional<bool>(false));
    // The release is reported although BACK was not pressed on this object before.
    EXPECT_EQ(controls.translate(button(0, SDL_CONTROLLER_BUTTON_BACK, false)).back,
              std::optional<bool>(false));
    EXPECT_FALSE(controls.translate(button(0, SDL_CONTROLLER_BUTTON_A, true)).back.has_value());
    EXPECT_EQ(controls.translate(device(SDL_CONTROLLERDEVICEADDED, 2)).openDevice, std::optional<int>(2));
    EXPECT_EQ(controls.translate(device(SDL_CONTROLLERDEVICEREMOVED, 5)).closeController,
              std::optional<SDL_JoystickID>(5));
}

TEST(SdlControlsTest, AppliedControlsSteerAndPressBackThroughTheDirector) {
    testsupport::EngineHarness harness;
    std::vector<float> drags;
    std::vector<std::string> keys;
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addCustomEventListener(Director::steeringEventName, [&](EventCustom* e) {
        drags.push_back(static_cast<const Vec2*>(e->getUserData())->x);
    });
    auto* listener = EventListenerKeyboard::create();
    // Only releases are recorded, so the press of the back button leaves no entry in `keys`.
    listener->onKeyReleased = [&](KeyCode k, Event*) {
        keys.push_back("up " + std::to_string(static_cast<int>(k)));
    };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    harness.run(Scene::create());

    // Set before the key goes down, so that the first drag can be compared with feel.tapDrag.
    const Director::SteeringFeel feel{5.0f, 110.0f, 417.0f, 0.4f};
    Director::getInstance()->setSteeringFeel(feel);
    SdlControls controls;
    controls.apply(key(true, SDLK_LEFT), *Director::getInstance());
    harness.stepFrames(3);
    // Three frames pass with the key held and two after its release. Three drags are expected over
    // these five frames, so steering must not run on after the key is up.
    controls.apply(key(false, SDLK_LEFT), *Director::getInstance());
    harness.stepFrames(2);
    controls.apply(button(0, SDL_CONTROLLER_BUTTON_BACK, true), *Director::getInstance());
    controls.apply(button(0, SDL_CONTROLLER_BUTTON_BACK, false), *Director::getInstance());
    // The tap step, then the held rate from its start.
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_FLOAT_EQ(drags[0], -feel.tapDrag);
    EXPECT_LT(drags[1], 0.0f);
    // Drags to the left are negative, so a faster one is the smaller number.
    EXPECT_LT(drags[2], drags[1]) << "holding accelerates";
    EXPECT_EQ(keys, std::vector<std::string>{"up 6"});
}

} // namespace

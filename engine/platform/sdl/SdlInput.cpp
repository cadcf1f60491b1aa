/*
 * Converts one SDL event at a time into at most one InputEvent, whose kind stays None when the
 * event means nothing here. translate() chooses by event type, sends pointer positions through
 * toDesign() and keys through mapKey(), which both work without stored state. What carries over
 * between calls is the held mouse button with its last design point, and the map from SDL fingers
 * to touch ids. Events must therefore reach the same object in the order they happened, or a
 * touch's begin, moves and end would not pair up.
 */
#include "engine/platform/sdl/SdlInput.h"

#include "engine/platform/View.h"

namespace engine {

KeyCode SdlInput::mapKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
        return KeyCode::Back;
    case SDLK_MENU:
        return KeyCode::Menu;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Enter;
    case SDLK_SPACE:
        return KeyCode::Space;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_LEFT:
        return KeyCode::Left;
    case SDLK_RIGHT:
        return KeyCode::Right;
    case SDLK_UP:
        return KeyCode::Up;
    case SDLK_DOWN:
        return KeyCode::Down;
    case SDLK_PAUSE:
        return KeyCode::Pause;
    default:
        break;
    }
    if (key >= SDLK_a && key <= SDLK_z) {
        // Relies on KeyCode's letters being consecutive, as SDL's are: SDLK_c lies 2 past SDLK_a
        // and so becomes the value 2 past KeyCode::A. The digits below work the same way.
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (key - SDLK_0));
    }
    // translate() drops a None key, both its press and its release.
    return KeyCode::None;
}

Vec2 SdlInput::toDesign(float windowX, float windowY, const View& view, const Size& windowSize) {
    const Size frame = view.getFrameSize();
    // Scales mouse units to frame pixels before the view removes its letterbox: with an 800-wide
    // window and a 1600-wide frame, x 100 becomes 200. A window size of zero keeps the scale at 1
    // instead of dividing by it.
    const float sx = windowSize.width > 0.0f ? frame.width / windowSize.width : 1.0f;
    const float sy = windowSize.height > 0.0f ? frame.height / windowSize.height : 1.0f;
    return view.windowToDesign(Vec2{windowX * sx, windowY * sy});
}

int SdlInput::fingerId(SDL_FingerID finger, bool allocate) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) {
        return it->second;
    }
    // Only a finger going down may take an id, so a motion or release of an unknown finger yields
    // -1 and is ignored by translate().
    if (!allocate) {
        return -1;
    }
    int id = 1;
    // The map is ordered by SDL finger, not by id, so each collision restarts the scan with the
    // next candidate. With ids 2 and 1 stored in that order, 1 collides, then 2, and 3 is handed
    // out.
    for (bool taken = true; taken;) {
        taken = false;
        for (const auto& entry : _fingers) {
            if (entry.second == id) {
                taken = true;
                ++id;
                break;
            }
        }
    }
    _fingers[finger] = id;
    return id;
}

InputEvent SdlInput::translate(const SDL_Event& event, const View& view, const Size& windowSize) {
    InputEvent out;
    switch (event.type) {
    case SDL_QUIT:
        out.kind = InputEvent::Kind::Quit;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        out.kind = InputEvent::Kind::EnterBackground;
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        out.kind = InputEvent::Kind::EnterForeground;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            out.kind = InputEvent::Kind::EnterBackground;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            out.kind = InputEvent::Kind::EnterForeground;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.kind = InputEvent::Kind::Resized;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The button may come up where this window no longer hears it: the touch ends as cancelled.
            if (_mouseDown) {
                // Clearing the flag before the release arrives lets the check in the button case
                // discard that release, so the touch does not end twice.
                _mouseDown = false;
                out.kind = InputEvent::Kind::Touch;
                out.phase = EventTouch::Phase::Cancelled;
                out.touchId = 0;
                // A focus event has no position, so the touch is cancelled at the last point seen.
                out.point = _mousePoint;
            }
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touch screens also produce mouse events; the finger events already carry them.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        // Skips a press while the button is already held and a release with no press before it,
        // which keeps Began and Ended strictly paired.
        if ((event.type == SDL_MOUSEBUTTONDOWN) == _mouseDown) {
            break;
        }
        _mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
        out.kind = InputEvent::Kind::Touch;
        out.phase = _mouseDown ? EventTouch::Phase::Began : EventTouch::Phase::Ended;
        out.touchId = 0;
        out.point = toDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y), view,
                             windowSize);
        _mousePoint = out.point;
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) {
            break;
        }
        out.kind = InputEvent::Kind::Touch;
        out.phase = EventTouch::Phase::Moved;
        out.touchId = 0;
        out.point = toDesign(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), view,
                             windowSize);
        _mousePoint = out.point;
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const bool down = event.type == SDL_FINGERDOWN;
        const int id = fingerId(event.tfinger.fingerId, down);
        if (id < 0) {
            break;
        }
        out.kind = InputEvent::Kind::Touch;
        out.phase = down                         ? EventTouch::Phase::Began
                    : event.type == SDL_FINGERUP ? EventTouch::Phase::Ended
                                                 : EventTouch::Phase::Moved;
        out.touchId = id;
        // Finger positions are fractions of the window.
        out.point = toDesign(event.tfinger.x * windowSize.width, event.tfinger.y * windowSize.height, view,
                             windowSize);
        // The id is freed only after it was copied into the event; the next finger down may then
        // reuse it.
        if (event.type == SDL_FINGERUP) {
            _fingers.erase(event.tfinger.fingerId);
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat is dropped, so a held key gives one press and one release.
        if (event.type == SDL_KEYDOWN && event.key.repeat) {
            break;
        }
        const KeyCode key = mapKey(event.key.keysym.sym);
        if (key == KeyCode::None) {
            break;
        }
        out.kind = InputEvent::Kind::Key;
        out.key = key;
        out.pressed = event.type == SDL_KEYDOWN;
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace engine

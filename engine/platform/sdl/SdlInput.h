#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/EventTouch.h"
#include "engine/events/KeyCode.h"

#include <SDL.h>

#include <map>

namespace engine {

class View;

/// One SDL event as the engine sees it.
struct InputEvent {
    enum class Kind { None, Touch, Key, EnterBackground, EnterForeground, Resized, Quit };
    Kind kind = Kind::None;
    EventTouch::Phase phase = EventTouch::Phase::Began;
    /// 0 for the mouse, 1.. for fingers.
    int touchId = 0;
    /// Design points (y up); outside the design area when the event hit a border.
    Vec2 point;
    KeyCode key = KeyCode::None;
    bool pressed = false;
};

/// Turns SDL events into touches, keys and app state changes. The left mouse button is touch 0
/// (moves count only while it is held; losing the focus while it is held cancels the touch); each
/// finger gets the lowest free id from 1. Escape,
/// Backspace and the Android back key are the back key. Minimising or hiding the window sends
/// the app to the background, restoring it brings it back.
class SdlInput {
public:
    /// `windowSize` is the window in the coordinates of mouse events; the view's frame size is the
    /// drawable in pixels (they differ on high-density screens).
    InputEvent translate(const SDL_Event& event, const View& view, const Size& windowSize);

    static KeyCode mapKey(SDL_Keycode key);
    /// Window coordinates → design points through the view's letterbox.
    static Vec2 toDesign(float windowX, float windowY, const View& view, const Size& windowSize);

private:
    int fingerId(SDL_FingerID finger, bool allocate);

    bool _mouseDown = false;
    Vec2 _mousePoint;
    std::map<SDL_FingerID, int> _fingers;
};

} // namespace engine

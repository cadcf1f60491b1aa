/*
 * Turns SDL keyboard, window and controller events into a steering rate and a back key for the
 * director. The live entry is apply(): it passes the event to translate(), which updates the held
 * keys and pads and returns what changed, then acts on that result. Held pad state and opened
 * controllers live in separate maps, both keyed by joystick instance id. A controller is opened
 * only after start() has succeeded.
 */
#include "engine/platform/sdl/SdlControls.h"

#include "engine/events/KeyCode.h"
#include "engine/app/Director.h"
#include "engine/platform/sdl/SdlInput.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Controllers are closed before the subsystem quits, since their handles depend on it.
SdlControls::~SdlControls() {
    for (auto& [id, controller] : _open) {
        SDL_GameControllerClose(controller);
    }
    if (_started) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void SdlControls::start() {
    if (!_started && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        _started = true;
    }
}

// Opposite digital inputs cancel: right on one pad (+1) and left on another (-1) sum to 0, and the
// stick furthest from centre decides instead.
float SdlControls::computeRate() const {
    int digital = _keys.getDirection();
    float stick = 0.0f;
    for (const auto& [id, pad] : _pads) {
        digital += (pad.right ? 1 : 0) - (pad.left ? 1 : 0);
        if (std::fabs(pad.stick) > std::fabs(stick)) {
            stick = pad.stick;
        }
    }
    if (digital != 0) {
        return digital > 0 ? 1.0f : -1.0f;
    }
    return stick;
}

SdlControls::Output SdlControls::translate(const SDL_Event& event) {
    Output out;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        _keys.handle(SdlInput::mapKey(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
    case SDL_WINDOWEVENT:
        // Key releases after the focus has gone never arrive: a key held then would steer forever.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            _keys.releaseAll();
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        out.openDevice = event.cdevice.which;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // Forgetting the pad also drops a direction still held on it, so the rate computed below
        // falls back to what remains.
        _pads.erase(event.cdevice.which);
        out.closeController = event.cdevice.which;
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            const int v = event.caxis.value;
            // An axis can reach -32768, so the magnitude is capped to keep full left at exactly
            // -1.
            const int magnitude = std::min(std::abs(v), 32767);
            float amount = 0.0f;
            if (magnitude > deadZone) {
                // Measured from the dead zone's edge, so steering starts without a jump: 20000
                // gives 12000 / 24767, about 0.48.
                amount = static_cast<float>(magnitude - deadZone) / static_cast<float>(32767 - deadZone);
            }
            _pads[event.caxis.which].stick = v < 0 ? -amount : amount;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            _pads[event.cbutton.which].left = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            _pads[event.cbutton.which].right = down;
            break;
        case SDL_CONTROLLER_BUTTON_START:
        case SDL_CONTROLLER_BUTTON_BACK:
            out.back = down;
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    const float rate = computeRate();
    if (rate != _rate) {
        _rate = rate;
        out.steering = rate;
    }
    return out;
}

void SdlControls::apply(const SDL_Event& event, Director& director) {
    const Output out = translate(event);
    if (out.openDevice && _started && SDL_IsGameController(*out.openDevice)) {
        if (SDL_GameController* controller = SDL_GameControllerOpen(*out.openDevice)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // Opening a device that is already open returns the same controller with one more
            // reference, which is given back here.
            if (_open.count(id)) {
                SDL_GameControllerClose(controller);
            } else {
                _open[id] = controller;
            }
        }
    }
    if (out.closeController) {
        auto it = _open.find(*out.closeController);
        if (it != _open.end()) {
            SDL_GameControllerClose(it->second);
            _open.erase(it);
        }
    }
    if (out.back) {
        director.handleKey(KeyCode::Back, *out.back);
    }
    if (out.steering) {
        director.handleSteeringInput(*out.steering);
    }
}

} // namespace engine

#pragma once

#include "engine/app/SteeringKeys.h"

#include <SDL.h>

#include <map>
#include <optional>

namespace engine {

class Director;

/// Desktop steering beside the drag: the left/right arrow keys, A and D (by SteeringKeys' rule), and
/// each game controller's d-pad and left stick, become the director's steering input
/// (Director::handleSteeringInput, which turns a tap into a small step and a hold into an
/// accelerating drag); a controller's start and
/// back buttons are the back key. Digital input (keys, d-pad) is full deflection and wins over a
/// stick; a stick deflects in proportion past its dead zone.
class SdlControls {
public:
    static constexpr int deadZone = 8000;

    /// What one SDL event asks for; empty fields ask nothing.
    struct Output {
        /// The new deflection (-1 to 1), only when it changed.
        std::optional<float> steering;
        /// The back key went down (true) or up (false).
        std::optional<bool> back;
        /// A controller was plugged in at this device index and should be opened.
        std::optional<int> openDevice;
        /// A controller with this instance id went away and should be closed.
        std::optional<SDL_JoystickID> closeController;
    };

    SdlControls() = default;
    ~SdlControls();
    SdlControls(const SdlControls&) = delete;
    SdlControls& operator=(const SdlControls&) = delete;

    /// The pure part: keeps the held state and says what changed. Needs no device.
    Output translate(const SDL_Event& event);

    /// Starts SDL's controller support; controllers already plugged in then arrive as added events.
    void start();
    /// translate(), then opens or closes controllers and feeds the director.
    void apply(const SDL_Event& event, Director& director);

    float getSteering() const { return _rate; }

private:
    struct Pad {
        bool left = false;
        bool right = false;
        float stick = 0.0f;
    };
    float computeRate() const;

    SteeringKeys _keys;
    std::map<SDL_JoystickID, Pad> _pads;
    std::map<SDL_JoystickID, SDL_GameController*> _open;
    float _rate = 0.0f;
    bool _started = false;
};

} // namespace engine

#pragma once

namespace engine {

/// Keys the engine reports. The device's back key is code 6; desktop backends map Escape and
/// Backspace onto it.
enum class KeyCode : int {
    None = 0,
    Back = 6,
    Menu = 7,
    Enter = 8,
    Space = 9,
    Tab = 10,
    Left = 11,
    Right = 12,
    Up = 13,
    Down = 14,
    Pause = 15,
    // Letters and digits follow their character codes so backends can map them by arithmetic.
    Digit0 = 48,
    Digit9 = 57,
    A = 65,
    Z = 90,
};

} // namespace engine

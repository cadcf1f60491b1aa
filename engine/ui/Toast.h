#pragma once

#include <string>

namespace engine::ui {

class Panel;

/// A short message over everything in the running scene, near the bottom of the screen: shown
/// for `shownSeconds`, then faded out over `fadeSeconds` and removed. One at a time: a new toast
/// replaces the one on screen. A scene whose controls fill the bottom names a node of its own
/// `placeName`: toasts are then centred on that node's box instead (on its position when it has
/// no size), and a place with a width keeps them no wider than it, wrapping their text. The last
/// visible place in drawing order wins, so a popup can name its own.
class Toast {
public:
    static constexpr const char* nodeName = "engine.toast";
    static constexpr const char* placeName = "engine.toast.place";
    static constexpr float shownSeconds = 2.0f;
    static constexpr float fadeSeconds = 0.5f;
    static constexpr float fontSize = 22.0f;

    /// False (nothing shown) without a running scene or for an empty text.
    static bool show(const std::string& text);
    /// The toast on screen, or nullptr.
    static Panel* current();
    /// Its text, or "" when none is on screen.
    static std::string currentText();
};

} // namespace engine::ui

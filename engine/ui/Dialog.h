#pragma once

#include "engine/ui/Panel.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::ui {

class Text;

/// A modal message box over the running scene: a dimmed full-screen panel that takes every touch,
/// with a box holding a title, lines of text and one button. The button or the back key closes it
/// (the back key then goes no further). A question (`ask`) has a second button beside it that
/// confirms; the back key answers as the first one does.
class Dialog : public Panel {
public:
    static constexpr float titleSize = 30.0f;
    static constexpr float bodySize = 24.0f;

    /// What the box and its buttons are drawn with: nine-slice sprite frames of the cache, so that
    /// a dialog can look like the app's own panels. An empty name (or a frame the cache does not
    /// know) keeps the plain fills.
    struct Look {
        std::string boxFrame;
        std::string buttonFrame;
    };

    /// Adds a dialog named `name` to the running scene (replacing one of the same name); nullptr
    /// without a running scene.
    static Dialog* show(const std::string& name, const std::string& title,
                        const std::vector<std::string>& lines, const std::string& buttonText,
                        std::function<void()> onClose = {});
    /// A question with a confirming button (`confirmText`, right) and a declining one
    /// (`declineText`, left, also the back key); exactly one of the two callbacks runs.
    static Dialog* ask(const std::string& name, const std::string& title, const std::vector<std::string>& lines,
                       const std::string& confirmText, const std::string& declineText,
                       std::function<void()> onConfirm, std::function<void()> onDecline,
                       const Look& look = {});
    /// The dialog of that name in the running scene, or nullptr.
    static Dialog* find(const std::string& name);

    Dialog();
    bool init(const std::string& title, const std::vector<std::string>& lines, const std::string& buttonText,
              std::function<void()> onClose, const std::string& confirmText = "",
              std::function<void()> onConfirm = {}, const Look& look = {});
    /// Removes the dialog and calls its close callback once.
    void close();
    /// Fill of a button at rest, and lit while the finger is down on it.
    static constexpr Color3B buttonFill{90, 90, 110};
    static constexpr Color3B pressedButtonFill{130, 130, 160};
    /// A button drawn with a frame shades its frame under the finger as the app's framed buttons
    /// do (by PressedLook::shade), its label staying white.
    static constexpr Color3B pressedFrameTint{PressedLook::shade, PressedLook::shade, PressedLook::shade};
    Panel* getButton() const { return _button; }
    /// The confirming button of a question; nullptr otherwise.
    Panel* getConfirmButton() const { return _confirmButton; }
    /// Closes the dialog as its confirming button does (as close() without one).
    void confirm();
    const std::vector<std::string>& getLines() const { return _lines; }
    const std::string& getTitle() const { return _title; }

private:
    std::string _title;
    std::vector<std::string> _lines;
    std::function<void()> _onClose;
    std::function<void()> _onConfirm;
    Panel* _button = nullptr;
    Panel* _confirmButton = nullptr;
    bool _closed = false;
};

} // namespace engine::ui

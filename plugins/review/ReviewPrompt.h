#pragma once

#include <string>

namespace plugins {

/// The store's rating prompt. A desktop has no store, so the prompt is an in-app dialog that
/// thanks the player; it closes with its button or the back key.
class ReviewPrompt {
public:
    static constexpr const char* dialogName = "review.prompt";

    static void setGDPR(bool enabled);
    static bool getGDPR();
    /// Nothing to set up on a desktop; kept so the start-up reads the same on every platform.
    static void init();
    /// Shows the prompt over the running scene; false when there is none to show it in.
    static bool show();
    static bool isShowing();
    /// Title, message and button of the desktop dialog.
    static void setTexts(const std::string& title, const std::string& message, const std::string& button);
};

} // namespace plugins

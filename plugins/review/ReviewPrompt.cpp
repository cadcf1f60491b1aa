/*
 * Keeps the prompt's texts and GDPR flag in one shared state and shows the texts in an engine
 * dialog, which is looked up by name to tell whether it is showing.
 */
#include "plugins/review/ReviewPrompt.h"

#include "engine/ui/Dialog.h"

namespace plugins {

namespace {
struct State {
    bool gdpr = false;
    std::string title = "Rate Pyrelith";
    std::string message = "Thank you for playing! On a phone this opens the store's rating page.";
    std::string button = "OK";
};
State& state() {
    static State s;
    return s;
}
} // namespace

void ReviewPrompt::setGDPR(bool enabled) {
    state().gdpr = enabled;
}
bool ReviewPrompt::getGDPR() {
    return state().gdpr;
}
void ReviewPrompt::init() {}

bool ReviewPrompt::show() {
    return engine::ui::Dialog::show(dialogName, state().title, {state().message}, state().button) != nullptr;
}

bool ReviewPrompt::isShowing() {
    return engine::ui::Dialog::find(dialogName) != nullptr;
}

// show() reads the texts at the moment it is called, so they must be set before it.
void ReviewPrompt::setTexts(const std::string& title, const std::string& message, const std::string& button) {
    state().title = title;
    state().message = message;
    state().button = button;
}

} // namespace plugins

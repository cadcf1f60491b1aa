/*
 * Puts toasts, the online check and sharing on top of the engine's SystemServices and Toast. The
 * online answer comes from the first source that has one: the override, then the environment
 * variable, then the platform. The override and both share toasts live in function-local statics,
 * so a setter changes them for the whole process.
 */
#include "plugins/shell/PlatformShell.h"

#include "engine/platform/SystemServices.h"
#include "engine/ui/Toast.h"

#include <cstdlib>
#include <cstring>

namespace plugins {

namespace {
std::optional<bool>& onlineOverride() {
    static std::optional<bool> value;
    return value;
}
std::string& copiedToast() {
    static std::string text = "Copied to the clipboard";
    return text;
}
std::string& failedToast() {
    static std::string text = "Could not copy to the clipboard";
    return text;
}
} // namespace

void PlatformShell::showToast(const std::string& text) {
    engine::ui::Toast::show(text);
}

bool PlatformShell::isOnline() {
    if (onlineOverride()) {
        return *onlineOverride();
    }
    // Read on each call; just the exact texts "0" and "1" decide, and a value such as "true" falls
    // through to the platform's answer.
    if (const char* value = std::getenv(onlineVariable)) {
        if (std::strcmp(value, "0") == 0) {
            return false;
        }
        if (std::strcmp(value, "1") == 0) {
            return true;
        }
    }
    // A platform that cannot tell counts as offline.
    return engine::SystemServices::getInstance()->getNetworkState().value_or(false);
}

void PlatformShell::setOnlineOverride(std::optional<bool> online) {
    onlineOverride() = online;
}

void PlatformShell::share(const std::string& subject, const std::string& message, const std::string& title) {
    // The system's share sheet where there is one (a phone's browser); it says what happened itself.
    if (engine::SystemServices::getInstance()->share(subject, message)) {
        return;
    }
    // The message alone is copied, and the toast follows the clipboard's own result.
    const bool copied = engine::SystemServices::getInstance()->setClipboardText(message);
    showToast(copied ? copiedToast() : failedToast());
}

void PlatformShell::setShareToasts(const std::string& copied, const std::string& failed) {
    copiedToast() = copied;
    failedToast() = failed;
}

} // namespace plugins

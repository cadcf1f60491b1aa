#include "plugins/shell/PlatformShell.h"

#include "engine/platform/SystemServices.h"
#include "engine/ui/Toast.h"

#include <cstdlib>
#include <cstring>
#ifndef __EMSCRIPTEN__
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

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

bool PlatformShell::hasNetworkInterface() {
#ifdef __EMSCRIPTEN__
    // A browser shows the page no interfaces; its own online state is the platform's answer.
    return false;
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_RUNNING)) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        found = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
#endif
}

bool PlatformShell::isOnline() {
    if (onlineOverride()) {
        return *onlineOverride();
    }
    if (const char* value = std::getenv(onlineVariable)) {
        if (std::strcmp(value, "0") == 0) {
            return false;
        }
        if (std::strcmp(value, "1") == 0) {
            return true;
        }
    }
    if (const std::optional<bool> state = engine::SystemServices::getInstance()->getNetworkState()) {
        return *state;
    }
    return hasNetworkInterface();
}

void PlatformShell::setOnlineOverride(std::optional<bool> online) {
    onlineOverride() = online;
}

void PlatformShell::share(const std::string& subject, const std::string& message, const std::string& title) {
    // The system's share sheet where there is one (a phone's browser); it says what happened itself.
    if (engine::SystemServices::getInstance()->share(subject, message)) {
        return;
    }
    const bool copied = engine::SystemServices::getInstance()->setClipboardText(message);
    showToast(copied ? copiedToast() : failedToast());
}

void PlatformShell::setShareToasts(const std::string& copied, const std::string& failed) {
    copiedToast() = copied;
    failedToast() = failed;
}

} // namespace plugins

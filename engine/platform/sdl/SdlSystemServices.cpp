/*
 * Opens web addresses, serves the clipboard and reports network state. URL and clipboard calls
 * depend on SDL's video subsystem being up, so a headless run leaves the desktop alone; the
 * network check works without SDL.
 */
#include "engine/platform/sdl/SdlSystemServices.h"

#include "engine/base/ErrorLog.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace engine {

namespace {
bool hasVideo() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

bool SdlSystemServices::openURL(const std::string& url) {
    if (!isWebAddress(url)) {
        ErrorLog::reportOnce("refused to open a non-web address: " + url);
        return false;
    }
    if (!hasVideo()) {
        return false;
    }
    // SDL hands the address to the desktop's opener directly, never through a shell.
    if (SDL_OpenURL(url.c_str()) != 0) {
        ErrorLog::reportOnce(std::string("cannot open ") + url + ": " + SDL_GetError());
        return false;
    }
    return true;
}

bool SdlSystemServices::setClipboardText(const std::string& text) {
    // Without video the text stays in this object, where getClipboardText() finds it again.
    if (!hasVideo()) {
        _localClipboard = text;
        return true;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlSystemServices::getClipboardText() {
    if (!hasVideo()) {
        return _localClipboard;
    }
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // SDL allocated this buffer, so it is released with SDL_free, after the copy is made.
    SDL_free(text);
    return result;
}

std::optional<bool> SdlSystemServices::getNetworkState() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // Entries can lack an address, so that is tested before sa_family is read. With only
        // loopback up, the result is false; true means a running IPv4 or IPv6 interface, not a
        // reachable internet.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_RUNNING)) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        found = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

} // namespace engine

/*
 * Provides the process-wide access point to desktop services, a fallback for when none is
 * installed, and the check that decides which addresses count as web addresses.
 */
#include "engine/platform/SystemServices.h"

#include "engine/base/ErrorLog.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

/// No desktop around the app: nothing is opened, and the clipboard lives in the process.
class NullSystemServices : public SystemServices {
public:
    bool openURL(const std::string& url) override {
        if (!isWebAddress(url)) {
            ErrorLog::reportOnce("refused to open a non-web address: " + url);
        }
        // False for a valid address too, since nothing was opened; only a refused one is logged.
        return false;
    }
    bool setClipboardText(const std::string& text) override {
        _clipboard = text;
        return true;
    }
    std::string getClipboardText() override { return _clipboard; }

private:
    std::string _clipboard;
};

// A function-local static is initialised on first call, so installing services works even during
// static initialisation.
SystemServices*& installed() {
    static SystemServices* services = nullptr;
    return services;
}
} // namespace

bool SystemServices::isWebAddress(const std::string& url) {
    // The lower-case copy serves only to match the scheme. It has the same length as url, so rest
    // is a valid offset into both.
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t rest = 0;
    if (lower.rfind("https://", 0) == 0) {
        rest = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        rest = 7;
    } else {
        return false;
    }
    if (rest >= url.size() || url[rest] == '/') {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

SystemServices* SystemServices::getInstance() {
    if (installed()) {
        return installed();
    }
    // Built on first need and kept for the process, so its clipboard text survives while other
    // services are installed and removed.
    static NullSystemServices fallback;
    return &fallback;
}

void SystemServices::setInstance(SystemServices* services) {
    installed() = services;
}

} // namespace engine

#pragma once

#include <optional>
#include <string>

namespace engine {

/// What the desktop around the app offers: opening a web address in the system browser and the
/// clipboard. The entry point installs the platform's (SDL on a desktop, the page in a browser);
/// until then a null one opens nothing and keeps the clipboard in the process. Tests install their own.
class SystemServices {
public:
    virtual ~SystemServices() = default;

    /// Opens an http or https address in the system browser; false when the address is refused
    /// (see isWebAddress) or nothing could open it (no desktop session).
    virtual bool openURL(const std::string& url) = 0;
    virtual bool setClipboardText(const std::string& text) = 0;
    virtual std::string getClipboardText() = 0;
    /// Whether the device is online, where the platform itself says (a browser's navigator.onLine);
    /// nullopt where it has no say and the caller looks for itself (a desktop's interfaces).
    virtual std::optional<bool> getNetworkState() { return std::nullopt; }
    /// Hands `text` to the system's share sheet (a browser's navigator.share), where there is one;
    /// false where there is none, and the caller does without (the clipboard).
    virtual bool share(const std::string& subject, const std::string& text) { return false; }

    /// "http://" or "https://" (any case) followed by a host, without spaces or control
    /// characters; anything else never reaches the browser.
    static bool isWebAddress(const std::string& url);

    static SystemServices* getInstance();
    /// Not owned; nullptr restores the null services.
    static void setInstance(SystemServices* services);
};

} // namespace engine

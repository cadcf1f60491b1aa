#pragma once

#include <optional>
#include <string>

namespace plugins {

/// The few services of the app's platform side: a toast, the online check and sharing.
class PlatformShell {
public:
    static constexpr const char* onlineVariable = "PYRELITH_ONLINE";

    /// A short message over the app (engine toast).
    static void showToast(const std::string& text);
    /// True when the device has a network connection, as the platform's SystemServices tell it
    /// (a browser's navigator.onLine; on a desktop an interface other than loopback up and with an
    /// address); a platform that cannot tell is offline. PYRELITH_ONLINE=0/1 or setOnlineOverride
    /// decide instead.
    static bool isOnline();
    /// Empty restores the real check.
    static void setOnlineOverride(std::optional<bool> online);

    /// Hands the message to the system's share sheet where the platform has one
    /// (SystemServices::share: a browser's, with a link to the game). Elsewhere (a desktop, a
    /// browser without one) the message goes to the clipboard and a toast says so; subject and
    /// title have no place there. Nothing is run.
    static void share(const std::string& subject, const std::string& message, const std::string& title);
    /// The toasts after sharing on a desktop.
    static void setShareToasts(const std::string& copied, const std::string& failed);
};

} // namespace plugins

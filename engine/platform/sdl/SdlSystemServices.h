#pragma once

#include "engine/platform/SystemServices.h"

namespace engine {

/// Browser and clipboard through SDL. Without an SDL video session (headless runs) no browser is
/// opened and the clipboard lives in the process.
class SdlSystemServices : public SystemServices {
public:
    bool openURL(const std::string& url) override;
    bool setClipboardText(const std::string& text) override;
    std::string getClipboardText() override;
    /// The machine's interfaces: online when one other than loopback is up, running and has an
    /// IPv4 or IPv6 address; offline when none is or they cannot be listed.
    std::optional<bool> getNetworkState() override;

private:
    std::string _localClipboard;
};

} // namespace engine

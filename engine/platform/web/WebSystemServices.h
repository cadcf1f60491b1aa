#pragma once

#include "engine/platform/SystemServices.h"

namespace engine {

/// The page's services: addresses open in a new tab through window.open (http and https only),
/// the clipboard is the browser's (navigator.clipboard; a copy is kept for reading back, as the
/// browser's is read only after the player allows it), the online state is navigator.onLine, and
/// sharing is the browser's share sheet (navigator.share) with a link to the game's page.
class WebSystemServices : public SystemServices {
public:
    bool openURL(const std::string& url) override;
    bool setClipboardText(const std::string& text) override;
    std::string getClipboardText() override;
    std::optional<bool> getNetworkState() override;
    bool share(const std::string& subject, const std::string& text) override;

private:
    std::string _clipboard;
};

} // namespace engine

#include "engine/platform/web/WebSystemServices.h"

#include "engine/base/ErrorLog.h"

#include <emscripten.h>

namespace engine {

namespace {

EM_JS(int, pyrelith_open_url, (const char* url), {
    // noopener: the new tab gets no handle back to the game's page.
    var opened = window.open(UTF8ToString(url), "_blank", "noopener");
    return opened === null ? 0 : 1;
});

EM_JS(int, pyrelith_copy_text, (const char* text), {
    var value = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(value).catch(function() {});
        return 1;
    }
    // Older browsers: the selection of a hidden text area, copied while the tap is being handled.
    var area = document.createElement("textarea");
    area.value = value;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    var ok = false;
    try {
        ok = document.execCommand("copy");
    } catch (e) {
    }
    document.body.removeChild(area);
    return ok ? 1 : 0;
});

// The share sheet, where the browser has one (phones mostly), with the page's address (without
// its options) at the end of the text. A refusal other than the player's own cancel copies the
// text to the clipboard instead.
EM_JS(int, pyrelith_share, (const char* subject, const char* text), {
    if (typeof navigator == "undefined" || typeof navigator.share != "function") return 0;
    var link = location.origin + location.pathname;
    var data = {title : UTF8ToString(subject), text : UTF8ToString(text) + " " + link};
    if (navigator.canShare && !navigator.canShare(data)) return 0;
    navigator.share(data).catch(function(error) {
        if (error && error.name == "AbortError") return;
        if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(data.text).catch(function() {});
    });
    return 1;
});

EM_JS(int, pyrelith_online, (), { return (typeof navigator == "undefined" || navigator.onLine !== false) ? 1 : 0; });

} // namespace

bool WebSystemServices::openURL(const std::string& url) {
    if (!isWebAddress(url)) {
        ErrorLog::reportOnce("refused to open a non-web address: " + url);
        return false;
    }
    // window.open answers null when the browser blocked the new tab (popup rules, noopener in some
    // browsers); the address was still handed over, so only a refusal above is a failure.
    pyrelith_open_url(url.c_str());
    return true;
}

bool WebSystemServices::setClipboardText(const std::string& text) {
    _clipboard = text;
    return pyrelith_copy_text(text.c_str()) != 0;
}

std::string WebSystemServices::getClipboardText() {
    return _clipboard;
}

bool WebSystemServices::share(const std::string& subject, const std::string& text) {
    return pyrelith_share(subject.c_str(), text.c_str()) != 0;
}

std::optional<bool> WebSystemServices::getNetworkState() {
    return pyrelith_online() != 0;
}

} // namespace engine

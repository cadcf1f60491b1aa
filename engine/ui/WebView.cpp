/*
 * Turns a local page or a web address into rich text inside a scroll view. Both loading methods
 * end in showPage(), which replaces the single page node, sizes the scroll container around it and
 * scrolls to the top; onScrolled() then decides line by line what is visible. The last rich text
 * is kept so that a new margin can lay it out again.
 */
#include "engine/ui/WebView.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SystemServices.h"
#include "engine/ui/HtmlText.h"
#include "engine/ui/RichText.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace engine::ui {

namespace {

bool endsWithHtml(const std::string& name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.ends_with(".html") || lower.ends_with(".htm");
}

// Keeps an address from being parsed as rich-text tags. It walks the input, not the output, so the
// ampersands it writes are not escaped a second time.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '&'   ? std::string("&amp;")
               : c == '<' ? std::string("&lt;")
               : c == '>' ? "&gt;"
                          : std::string(1, c);
    }
    return out;
}
} // namespace

WebView* WebView::create(const Size& viewSize) {
    return createObject<WebView>(viewSize);
}

WebView::WebView() = default;

bool WebView::init(const Size& viewSize) {
    return ScrollView::init(viewSize);
}

void WebView::setPageMargin(float points) {
    _margin = std::max(0.0f, points);
    if (_page) {
        // Passes `_shown` by reference into the method that assigns it; the string self-assignment
        // leaves it unchanged. The view also jumps back to the top of the page.
        showPage(_shown);
    }
}

void WebView::showPage(const std::string& richText) {
    if (_page) {
        _page->removeFromParent();
        // Cleared before the new page is built, so a failed parse leaves nullptr, which
        // onScrolled() and setPageMargin() check for.
        _page = nullptr;
    }
    _shown = richText;
    _page = RichText::createWithXML(richText);
    if (!_page) {
        return;
    }
    // The wrap width has to be set before the height is read. A view 300 wide with margin 12 wraps
    // at 276; a page 500 high then gives a container of 300 × 524.
    _page->setWrapWidth(std::max(1.0f, getViewSize().width - 2 * _margin));
    _page->setAnchorPoint({0.0f, 0.0f});
    const Size pageSize = _page->getContentSize();
    setContainerSize(Size(getViewSize().width, pageSize.height + 2 * _margin));
    _page->setPosition(_margin, _margin);
    getContainer()->addChild(_page);
    // Start at the top of the page.
    setContentOffset(getMinOffset());
}

void WebView::onScrolled() {
    if (!_page) {
        return;
    }
    const Rect view = getWorldBoundingBox();
    // Half a point of tolerance keeps a line that touches the edge from vanishing through
    // rounding: with the view's bottom at 100, a line starting at 99.6 stays and one at 99.4 is
    // hidden.
    const float slack = 0.5f;
    for (Node* line : _page->getChildren()) {
        const Rect box = line->getWorldBoundingBox();
        line->setVisible(box.getMinY() >= view.getMinY() - slack && box.getMaxY() <= view.getMaxY() + slack);
    }
}

bool WebView::loadURL(const std::string& address) {
    _url = address;
    if (SystemServices::isWebAddress(address)) {
        showPage("<u>" + escaped(address) + "</u>");
        return SystemServices::getInstance()->openURL(address);
    }
    // Anything with a scheme is kept away from the file branch, even if it ends in .html.
    if (address.find("://") == std::string::npos && endsWithHtml(address)) {
        return loadFile(address);
    }
    ErrorLog::reportOnce("web view: refused address " + address);
    return false;
}

// The extension test must stay first in the condition below: it rejects an empty name before
// front() is called on it.
bool WebView::loadFile(const std::string& assetName) {
    _url = assetName;
    FileUtils* files = FileUtils::getInstance();
    // Only pages shipped with the app: no absolute paths, nothing that climbs out of the assets.
    if (!endsWithHtml(assetName) || assetName.front() == '/' || FileUtils::isUnsafeName(assetName) ||
        !files->isFileExist(assetName)) {
        ErrorLog::reportOnce("web view: no local page " + assetName);
        return false;
    }
    showPage(HtmlText::toRichText(files->getStringFromFile(assetName)));
    return true;
}

} // namespace engine::ui

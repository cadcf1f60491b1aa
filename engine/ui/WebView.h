#pragma once

#include "engine/ui/ScrollView.h"

#include <string>

namespace engine::ui {

class RichText;

/// A page inside the app, as a desktop can show one: a local HTML asset is shown as its text
/// (rich text, wrapped to the view and scrollable); an http or https address opens in the
/// system browser and the view shows the address. Every other address is refused. Lines of the
/// page that are not wholly inside the view are hidden, which clips the page line by line.
class WebView : public ScrollView {
public:
    static constexpr float defaultMargin = 12.0f;

    static WebView* create(const Size& viewSize);
    WebView();
    bool init(const Size& viewSize);

    /// An http(s) address, or the asset name of a local .html/.htm page. False when refused,
    /// missing, or when no browser could be opened.
    bool loadURL(const std::string& address);
    /// A local HTML asset (never a path that leaves the asset folders).
    bool loadFile(const std::string& assetName);
    /// The address last asked for, whatever became of it.
    const std::string& getURL() const { return _url; }
    /// The text shown in the view (nullptr before anything was shown).
    RichText* getPage() const { return _page; }
    /// Points of room between the view's edges and the page's text, on every side (12 unless
    /// set); a page already shown is laid out again. Negative values count as 0, and the text
    /// keeps at least one point of width.
    void setPageMargin(float points);
    float getPageMargin() const { return _margin; }

protected:
    void onScrolled() override;

private:
    void showPage(const std::string& richText);

    std::string _url;
    std::string _shown;
    float _margin = defaultMargin;
    RichText* _page = nullptr;
};

} // namespace engine::ui

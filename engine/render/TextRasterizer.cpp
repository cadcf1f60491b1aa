#include "engine/render/TextRasterizer.h"

#include "engine/base/ErrorLog.h"

namespace engine {

namespace {

/// Until a platform installs its rasterizer, text has no pixels: every call fails, said once.
class NullTextRasterizer : public TextRasterizer {
public:
    bool render(const std::string& fontPath, int pixelSize, const std::string& text, Alignment alignment,
                Image& out) override {
        if (text.empty()) {
            out = Image{};
            return true;
        }
        ErrorLog::reportOnce("no text rasterizer installed: text is not drawn (" + fontPath + ")");
        return false;
    }
};

TextRasterizer* installed = nullptr;

} // namespace

TextRasterizer* TextRasterizer::getInstance() {
    if (installed) {
        return installed;
    }
    static NullTextRasterizer fallback;
    return &fallback;
}

void TextRasterizer::setInstance(TextRasterizer* rasterizer) {
    installed = rasterizer;
}

} // namespace engine

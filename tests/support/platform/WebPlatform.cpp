// Linked into every test built for the browser: text through stb_truetype, as the browser's game
// draws it. The engine's own default draws no text.
#include "engine/platform/web/StbTextRasterizer.h"

namespace {

const bool installed = [] {
    static engine::StbTextRasterizer text;
    engine::TextRasterizer::setInstance(&text);
    return true;
}();

} // namespace

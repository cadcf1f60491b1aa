// Linked into every native test, fuzz target and benchmark: they draw text with SDL_ttf, as the
// game does on a desktop. The engine's own default draws no text.
#include "engine/platform/sdl/SdlTextRasterizer.h"

namespace {

const bool installed = [] {
    static engine::SdlTextRasterizer text;
    engine::TextRasterizer::setInstance(&text);
    return true;
}();

} // namespace

// Linked into every test, fuzz target and headless benchmark, native or wasm: text through the
// engine's stb_truetype rasterizer, sized as the desktop's SDL_ttf sizes it (the browser's game
// draws with it too), installed before main as the platform's text. The engine's own default draws
// no text; the SDL backend's tests that need SDL_ttf's glyphs install it themselves.
#include "engine/app/Platform.h"
#include "engine/render/StbTextRasterizer.h"

namespace {

const bool installed = [] {
    static engine::StbTextRasterizer text;
    engine::Platform platform = engine::Platform::current();
    platform.text = &text;
    engine::Platform::install(platform);
    return true;
}();

} // namespace

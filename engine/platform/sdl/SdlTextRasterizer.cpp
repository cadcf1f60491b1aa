#include "engine/platform/sdl/SdlTextRasterizer.h"

#include "engine/base/ErrorLog.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

namespace engine {

namespace {
// SDL_ttf is loaded with the first font rather than linked: with FreeType, HarfBuzz and theirs it
// is a dozen libraries that the first frame (a logo on a gradient) has no use for.
#define PYRELITH_TTF_FUNCTIONS(X)                                                                          \
    X(Init) X(Quit) X(OpenFont) X(CloseFont) X(SetFontHinting) X(SetFontWrappedAlign)                      \
    X(RenderUTF8_Blended_Wrapped)

struct TtfLibrary {
#define PYRELITH_TTF_POINTER(name) decltype(&::TTF_##name) name = nullptr;
    PYRELITH_TTF_FUNCTIONS(PYRELITH_TTF_POINTER)
#undef PYRELITH_TTF_POINTER
    void* handle = nullptr;
    bool tried = false;

    bool load() {
        if (tried) {
            return handle != nullptr;
        }
        tried = true;
        for (const char* name : {"libSDL2_ttf-2.0.so.0", "libSDL2_ttf-2.0.0.dylib", "SDL2_ttf.dll"}) {
            if ((handle = SDL_LoadObject(name))) {
                break;
            }
        }
        bool complete = handle != nullptr;
#define PYRELITH_TTF_LOOKUP(name)                                                                          \
    if (complete) {                                                                                        \
        name = reinterpret_cast<decltype(name)>(SDL_LoadFunction(handle, "TTF_" #name));                  \
        complete = name != nullptr;                                                                        \
    }
        PYRELITH_TTF_FUNCTIONS(PYRELITH_TTF_LOOKUP)
#undef PYRELITH_TTF_LOOKUP
        if (!complete && handle) {
            SDL_UnloadObject(handle);
            handle = nullptr;
        }
        return complete;
    }
};
#undef PYRELITH_TTF_FUNCTIONS

/// Process-wide: the library stays loaded once it was.
TtfLibrary& ttf() {
    static TtfLibrary library;
    return library;
}
} // namespace

SdlTextRasterizer::~SdlTextRasterizer() {
    for (auto& entry : _fonts) {
        if (entry.second) {
            ttf().CloseFont(static_cast<TTF_Font*>(entry.second));
        }
    }
    if (_initialised) {
        ttf().Quit();
    }
}

void* SdlTextRasterizer::openFont(const std::string& fontPath, int pixelSize) {
    const auto key = std::make_pair(fontPath, pixelSize);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) {
        return it->second;
    }
    if (!_initialised) {
        if (!ttf().load()) {
            ErrorLog::reportOnce(std::string("TrueType text unavailable: SDL_ttf could not be loaded (") +
                                 SDL_GetError() + ")");
            _fonts[key] = nullptr;
            return nullptr;
        }
        if (ttf().Init() != 0) {
            ErrorLog::reportOnce(std::string("TrueType text unavailable: ") + TTF_GetError());
            return nullptr;
        }
        _initialised = true;
    }
    TTF_Font* font = ttf().OpenFont(fontPath.c_str(), pixelSize);
    if (!font) {
        ErrorLog::reportOnce("font could not be opened: " + fontPath + " (" + TTF_GetError() + ")");
    } else {
        // Full hinting rounds every advance to a whole pixel, which at small sizes opens gaps
        // inside words; light hinting with subpixel positions keeps the font's own spacing.
        ttf().SetFontHinting(font, TTF_HINTING_LIGHT_SUBPIXEL);
    }
    // A font that failed stays remembered as null so it is not retried on every text change.
    _fonts[key] = font;
    return font;
}

bool SdlTextRasterizer::render(const std::string& fontPath, int pixelSize, const std::string& text,
                               Alignment alignment, Image& out) {
    out = Image{};
    TTF_Font* font = static_cast<TTF_Font*>(openFont(fontPath, pixelSize));
    if (!font) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    ttf().SetFontWrappedAlign(font, alignment == Alignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : alignment == Alignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_CENTER);
    // Wrap length 0: lines break only where the text has '\n'.
    SDL_Surface* rendered =
        ttf().RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!rendered) {
        ErrorLog::reportOnce("text could not be drawn in " + fontPath + " (" + TTF_GetError() + ")");
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!rgba) {
        return false;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

} // namespace engine

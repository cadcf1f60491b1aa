#include "engine/platform/sdl/SdlTextRasterizer.h"

#include "engine/base/ErrorLog.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

namespace engine {

SdlTextRasterizer::~SdlTextRasterizer() {
    for (auto& entry : _fonts) {
        if (entry.second) {
            TTF_CloseFont(static_cast<TTF_Font*>(entry.second));
        }
    }
    if (_initialised) {
        TTF_Quit();
    }
}

void* SdlTextRasterizer::openFont(const std::string& fontPath, int pixelSize) {
    const auto key = std::make_pair(fontPath, pixelSize);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) {
        return it->second;
    }
    if (!_initialised) {
        if (TTF_Init() != 0) {
            ErrorLog::reportOnce(std::string("TrueType text unavailable: ") + TTF_GetError());
            return nullptr;
        }
        _initialised = true;
    }
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), pixelSize);
    if (!font) {
        ErrorLog::reportOnce("font could not be opened: " + fontPath + " (" + TTF_GetError() + ")");
    } else {
        // Full hinting rounds every advance to a whole pixel, which at small sizes opens gaps
        // inside words; light hinting with subpixel positions keeps the font's own spacing.
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT_SUBPIXEL);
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
    TTF_SetFontWrappedAlign(font, alignment == Alignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : alignment == Alignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_CENTER);
    // Wrap length 0: lines break only where the text has '\n'.
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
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

#pragma once

#include "engine/render/TextRasterizer.h"

#include <map>
#include <string>
#include <utility>

namespace engine {

/// TrueType text through SDL_ttf. Fonts stay open per (file, pixel size) for the life of the process.
class SdlTextRasterizer : public TextRasterizer {
public:
    SdlTextRasterizer() = default;
    ~SdlTextRasterizer() override;
    SdlTextRasterizer(const SdlTextRasterizer&) = delete;
    SdlTextRasterizer& operator=(const SdlTextRasterizer&) = delete;

    bool render(const std::string& fontPath, int pixelSize, const std::string& text, Alignment alignment,
                Image& out) override;

private:
    /// TTF_Font*, kept opaque so this header stays free of SDL.
    void* openFont(const std::string& fontPath, int pixelSize);

    std::map<std::pair<std::string, int>, void*> _fonts;
    bool _initialised = false;
};

} // namespace engine

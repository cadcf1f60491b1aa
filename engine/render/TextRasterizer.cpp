#include "engine/render/TextRasterizer.h"

#include "engine/platform/sdl/SdlTextRasterizer.h"

namespace engine {

namespace {
TextRasterizer* installed = nullptr;
}

TextRasterizer* TextRasterizer::getInstance() {
    if (installed) {
        return installed;
    }
    static SdlTextRasterizer fallback;
    return &fallback;
}

void TextRasterizer::setInstance(TextRasterizer* rasterizer) {
    installed = rasterizer;
}

} // namespace engine

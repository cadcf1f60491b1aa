/*
 * Converts between tightly packed RGBA vectors and image files by way of short-lived SDL surfaces.
 * The two functions share no state and signal failure by returning false; only a failed save or
 * rename is also logged.
 */
#include "engine/platform/sdl/PngFile.h"

#include "engine/base/ErrorLog.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace engine {

bool PngFile::write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widening to size_t first keeps the product from overflowing int. A 2 by 3 image must bring
    // exactly 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4u) {
        return false;
    }
    // The surface borrows the vector's memory rather than copying it, so the pixels must outlive
    // it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width,
                                                              height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        return false;
    }
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const bool saved = IMG_SavePNG(surface, temp.c_str()) == 0;
    SDL_FreeSurface(surface);
    // The rename is tried only after a successful save, so a half-written image never replaces the
    // old file.
    if (!saved || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        ErrorLog::reportOnce("PNG could not be written: " + path);
        return false;
    }
    return true;
}

bool PngFile::read(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return false;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!converted) {
        return false;
    }
    std::vector<uint8_t> out(static_cast<std::size_t>(converted->w) * converted->h * 4);
    SDL_LockSurface(converted);
    // A surface row may be padded, with pitch above width * 4, so rows are copied singly to close
    // the gaps.
    for (int y = 0; y < converted->h; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(y) * converted->w * 4,
                    static_cast<const uint8_t*>(converted->pixels) +
                        static_cast<std::size_t>(y) * converted->pitch,
                    static_cast<std::size_t>(converted->w) * 4);
    }
    SDL_UnlockSurface(converted);
    width = converted->w;
    height = converted->h;
    rgba = std::move(out);
    SDL_FreeSurface(converted);
    return true;
}

} // namespace engine

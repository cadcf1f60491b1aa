/*
 * Keeps an image in memory behind the Texture interface; create and setPixels both go through
 * init, which checks the buffer and raises the revision.
 */
#include "engine/render/PixelTexture.h"

#include "engine/base/Create.h"

namespace engine {

PixelTexture* PixelTexture::create(const std::string& key, int pixelsWide, int pixelsHigh,
                                   std::vector<uint8_t> rgba) {
    return createObject<PixelTexture>(key, pixelsWide, pixelsHigh, std::move(rgba));
}

bool PixelTexture::init(const std::string& key, int pixelsWide, int pixelsHigh, std::vector<uint8_t> rgba) {
    // Checked before anything is stored, so a refused buffer leaves the old pixels and revision in
    // place. A 2 × 2 image needs 16 bytes.
    if (pixelsWide <= 0 || pixelsHigh <= 0 ||
        rgba.size() != static_cast<std::size_t>(pixelsWide) * static_cast<std::size_t>(pixelsHigh) * 4u) {
        return false;
    }
    if (!Texture::init(key, pixelsWide, pixelsHigh)) {
        return false;
    }
    _pixels = std::move(rgba);
    ++_revision;
    return true;
}

bool PixelTexture::setPixels(int pixelsWide, int pixelsHigh, std::vector<uint8_t> rgba) {
    return init(getPath(), pixelsWide, pixelsHigh, std::move(rgba));
}

} // namespace engine

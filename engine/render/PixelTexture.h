#pragma once

#include "engine/scene/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// A texture whose pixels live in memory rather than in a file: rendered text, generated images.
/// Pixels are RGBA, 8 bits per channel, straight alpha, rows from the top. Devices upload them on
/// first use and again whenever the revision changes.
class PixelTexture : public Texture {
public:
    /// nullptr when the size is not positive or `rgba` is not width × height × 4 bytes.
    static PixelTexture* create(const std::string& key, int pixelsWide, int pixelsHigh,
                                std::vector<uint8_t> rgba);
    bool init(const std::string& key, int pixelsWide, int pixelsHigh, std::vector<uint8_t> rgba);

    /// Replaces the image (its size may change); false, leaving the old image, on a size mismatch.
    bool setPixels(int pixelsWide, int pixelsHigh, std::vector<uint8_t> rgba);
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    /// Increases with each change of the pixels.
    uint32_t getRevision() const { return _revision; }

private:
    std::vector<uint8_t> _pixels;
    uint32_t _revision = 0;
};

} // namespace engine

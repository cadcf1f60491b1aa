/*
 * Hands out a texture's RGBA pixels, doing the work again only when no entry is cached or its
 * revision differs. The entry sits in the texture's backend handle and is freed through release(),
 * whose address is also the key it is looked up by. Failures are cached like successes, so a bad
 * file is not decoded again at every draw.
 */
#include "engine/render/TexturePixels.h"

#include "engine/base/ErrorLog.h"
#include "engine/render/PixelTexture.h"
#include "engine/render/PngFile.h"
#include "engine/scene/Texture.h"

#include <atomic>
#include <string>
#include <vector>

namespace engine {

namespace {
struct Entry {
    /// A decoded file's pixels (a pixel texture's are used where they are).
    std::vector<uint8_t> decoded;
    // Refers to `decoded` or to the pixel texture's own buffer and owns neither.
    PixelImage image;
    uint32_t revision = 0;
    bool failed = false;
};

std::atomic<uint64_t> loads{0};
} // namespace

void TexturePixels::release(void* entry) {
    delete static_cast<Entry*>(entry);
}

uint64_t TexturePixels::getLoads() {
    return loads.load(std::memory_order_relaxed);
}

const PixelImage* TexturePixels::prepare(const Texture& texture) {
    const void* kind = reinterpret_cast<const void*>(&TexturePixels::release);
    const auto* own = dynamic_cast<const PixelTexture*>(&texture);
    // An image file keeps revision 0, so it is decoded once.
    const uint32_t revision = own ? own->getRevision() : 0;
    auto* entry = static_cast<Entry*>(texture.getBackendHandle(kind));
    if (entry && entry->revision == revision) {
        return entry->failed ? nullptr : &entry->image;
    }
    if (!entry) {
        entry = new Entry;
        const_cast<Texture&>(texture).setBackendHandle(kind, entry, &TexturePixels::release);
    }
    loads.fetch_add(1, std::memory_order_relaxed);
    entry->revision = revision;
    entry->decoded.clear();
    entry->image = PixelImage{};
    // Assume failure first: each early return below then leaves a cached nullptr, and only the end
    // of the function clears it.
    entry->failed = true;
    int w = 0, h = 0;
    uint8_t* pixels = nullptr;
    if (own) {
        w = own->getPixelsWide();
        h = own->getPixelsHigh();
        // The rasterizer only reads a texture's pixels.
        pixels = const_cast<uint8_t*>(own->getPixels().data());
        if (own->getPixels().size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
            return nullptr;
        }
    } else {
        std::string error;
        if (!PngFile::read(texture.getPath(), w, h, entry->decoded, &error)) {
            ErrorLog::reportOnce("image could not be loaded: " + texture.getPath() + " (" + error + ")");
            return nullptr;
        }
        pixels = entry->decoded.data();
    }
    if (w <= 0 || h <= 0 || !pixels) {
        return nullptr;
    }
    // Rows are packed without padding: a width of 10 gives 40 bytes per row.
    entry->image = PixelImage{pixels, w, h, w * 4};
    entry->failed = false;
    return &entry->image;
}

} // namespace engine

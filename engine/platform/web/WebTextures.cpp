/*
 * Keeps one Entry of decoded pixels per texture, hung on the texture itself with release as its
 * deleter. A call to prepare finds or creates the entry, answers from it while the revision
 * matches, and otherwise refills the pixels and marks the upload stale.
 */
#include "engine/platform/web/WebTextures.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/PixelTexture.h"
#include "engine/render/PngFile.h"
#include "engine/scene/Texture.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace engine {

bool WebTextures::decode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, int& width,
                         int& height) {
    out.clear();
    return PngFile::decode(bytes.data(), bytes.size(), width, height, out);
}

void WebTextures::release(void* opaque) {
    auto* entry = static_cast<Entry*>(opaque);
    if (entry->glName != 0) {
        glDeleteTextures(1, &entry->glName);
    }
    delete entry;
}

WebTextures::Entry* WebTextures::prepare(const Texture& texture) {
    const void* kind = reinterpret_cast<const void*>(&WebTextures::release);
    auto* entry = static_cast<Entry*>(texture.getBackendHandle(kind));
    if (!entry) {
        entry = new Entry;
        const_cast<Texture&>(texture).setBackendHandle(kind, entry, &WebTextures::release);
    }
    const auto* own = dynamic_cast<const PixelTexture*>(&texture);
    const uint32_t revision = own ? own->getRevision() : 0;
    // File textures count as revision 0, so their file is read once and a failure is remembered
    // rather than retried on the next call.
    if (entry->loaded && entry->revision == revision) {
        return entry->failed ? nullptr : entry;
    }
    entry->loaded = true;
    entry->revision = revision;
    entry->stale = true;
    int width = 0, height = 0;
    if (own) {
        entry->rgba = own->getPixels();
        width = own->getPixelsWide();
        height = own->getPixelsHigh();
        // A 2 × 3 image must hold exactly 24 bytes; zero width needs its own test, since an empty
        // buffer would match its size of 0.
        entry->failed = entry->rgba.size() != static_cast<std::size_t>(width) * height * 4u || width <= 0;
    } else {
        const std::vector<uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(texture.getPath());
        entry->failed = !decode(bytes, entry->rgba, width, height);
        if (entry->failed) {
            ErrorLog::reportOnce("image could not be loaded: " + texture.getPath());
        }
    }
    if (entry->failed) {
        entry->rgba.clear();
        entry->image = PixelImage{};
        return nullptr;
    }
    // The image points into rgba, so it has to be set again whenever rgba is refilled.
    entry->image = PixelImage{entry->rgba.data(), width, height, width * 4};
    return entry;
}

} // namespace engine

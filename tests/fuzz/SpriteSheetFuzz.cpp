// Sprite-sheet plists: whatever bytes sit in the sheet's plist, adding it either adds every frame,
// each inside its texture, or adds nothing and says so.
#include "engine/base/PlistValue.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TextureCache.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace {

// The first bytes of a 256x128 PNG: all the texture loader reads.
const uint8_t pngHeader[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                               'I',  'H', 'D', 'R', 0,    0,    1,    0,    0, 0, 0, 128};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process. Later inputs replace only the plist, while the texture and the asset
    // root stay as they are.
    static const std::string root = [] {
        std::string dir = fuzzsupport::scratchFolder() + "/assets";
        fuzzsupport::writeFile(dir + "/sheet.png", pngHeader, sizeof pngHeader);
        engine::FileUtils::getInstance()->setAssetRoot(dir);
        engine::FileUtils::getInstance()->setSearchPaths({});
        return dir;
    }();
    fuzzsupport::writeFile(root + "/sheet.plist", data, size);

    auto* cache = engine::SpriteFrameCache::getInstance();
    // Both caches are singletons that outlive one input. Frames left by an earlier sheet would
    // make the empty-cache check below fail for a sheet that was rightly refused.
    cache->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    const bool added = cache->addSpriteFramesWithFile("sheet.plist");
    if (added != cache->isSpriteFramesWithFileLoaded("sheet.plist") || (!added && cache->size() != 0)) {
        fuzzsupport::broken("a sheet is added whole or not at all");
    }
    if (!added) {
        return 0;
    }
    // The bytes are parsed again here so that the expected names come from the input itself. A
    // frame that the cache dropped silently then shows up as a failed lookup.
    const engine::PlistValue sheet = engine::PlistValue::parse(std::vector<uint8_t>(data, data + size));
    for (const auto& [name, entry] : sheet["frames"].dict()) {
        const engine::SpriteFrame* frame = cache->getSpriteFrameByName(name);
        if (!frame) {
            fuzzsupport::broken("every frame of an added sheet can be found");
        }
        const engine::Rect& r = frame->getRectInPixels();
        // A rotated frame lies on its side in the texture, so its sides swap: a 30x10 frame covers
        // 10 pixels across and 30 down.
        const float w = frame->isRotated() ? r.size.height : r.size.width;
        const float h = frame->isRotated() ? r.size.width : r.size.height;
        const engine::Texture* t = frame->getTexture();
        // Phrased as the negation of what must hold, because comparisons with NaN are false: a NaN
        // coordinate fails here, whereas tests such as x < 0 would let it through.
        if (!(r.origin.x >= 0 && r.origin.y >= 0 && w >= 0 && h >= 0 &&
              r.origin.x + w <= static_cast<float>(t->getPixelsWide()) &&
              r.origin.y + h <= static_cast<float>(t->getPixelsHigh()))) {
            fuzzsupport::broken("every frame lies inside its texture");
        }
    }
    return 0;
}

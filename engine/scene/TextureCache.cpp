/*
 * Loads images through FileUtils and shares one texture per name. Entries are keyed by the name as
 * passed, so two spellings of one path give two textures.
 */
#include "engine/scene/TextureCache.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

namespace engine {

TextureCache* TextureCache::getInstance() {
    static TextureCache* cache = new TextureCache();
    return cache;
}

Texture* TextureCache::addImage(const std::string& name) {
    if (Texture* existing = getTextureForKey(name)) {
        return existing;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(name);
    if (path.empty()) {
        ErrorLog::reportOnce("image not found: " + name);
        return nullptr;
    }
    Texture* texture = Texture::createFromPngData(path, files->getDataFromFile(path));
    if (!texture) {
        return nullptr;
    }
    // Failures return before this point and are not remembered, so a later call tries the file
    // again.
    _textures[name] = texture;
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = _textures.find(name);
    return it == _textures.end() ? nullptr : it->second.get();
}

// Drops the cache's references; textures still held by sprites or frames live on.
void TextureCache::removeAllTextures() {
    _textures.clear();
}

} // namespace engine

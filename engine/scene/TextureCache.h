#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/Texture.h"

#include <string>
#include <unordered_map>

namespace engine {

/// Textures by asset name, loaded once. A missing or unreadable image yields nullptr and is
/// reported once with its name.
class TextureCache {
public:
    static TextureCache* getInstance();

    /// `name` is an asset name (resolved through FileUtils) or an absolute path.
    Texture* addImage(const std::string& name);
    /// A texture already loaded under `name`, or nullptr.
    Texture* getTextureForKey(const std::string& name) const;
    void removeAllTextures();
    std::size_t size() const { return _textures.size(); }

private:
    std::unordered_map<std::string, RefPtr<Texture>> _textures;
};

} // namespace engine

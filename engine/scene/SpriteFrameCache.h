#pragma once

#include "engine/base/RefPtr.h"
#include "engine/scene/SpriteFrame.h"

#include <set>
#include <string>
#include <unordered_map>

namespace engine {

/// Sprite frames by name, filled from sprite-sheet plists (format 2 or 3 keys: frame/textureRect,
/// offset/spriteOffset, rotated/textureRotated, sourceSize/spriteSourceSize; the texture named by
/// metadata.textureFileName beside the plist, or the plist's name with ".png").
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    /// Adds every frame of the sheet; false (reported once with the file name) when the plist or its
    /// texture is missing or malformed, in which case no frame of it is added.
    bool addSpriteFramesWithFile(const std::string& plistName);
    bool isSpriteFramesWithFileLoaded(const std::string& plistName) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// nullptr when no frame has that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrames();
    std::size_t size() const { return _frames.size(); }

private:
    std::unordered_map<std::string, RefPtr<SpriteFrame>> _frames;
    std::set<std::string> _loadedFiles;
};

} // namespace engine

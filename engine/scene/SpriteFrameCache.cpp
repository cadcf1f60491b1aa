/*
 * Loads sprite-sheet plists into a table of frames by name. Loading resolves the plist, parses it,
 * gets its texture from TextureCache, then checks each entry against the texture's size and moves
 * the frames into the table once all have passed. The set of loaded files makes a repeated load a
 * cheap success, and it is keyed by the name as given, not by the resolved path. Lookups read the
 * table alone, so a sheet has to be loaded before its frames can be found.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/PlistValue.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {
/// The numbers of a plist geometry string such as "{{2,182},{92,92}}".
std::vector<float> numbersIn(const std::string& text) {
    std::vector<float> out;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            // No number starts here, as with a lone "-". Stepping over the character keeps the
            // loop from standing still.
            if (end == p) {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// "nan" and "inf" parse as numbers, and a NaN passes every bounds check by comparing false.
bool allFinite(const std::vector<float>& n) {
    return std::all_of(n.begin(), n.end(), [](float v) { return std::isfinite(v); });
}

// Expects exactly four numbers, x, y, width and height; out is left untouched on failure.
bool readRect(const PlistValue& v, Rect& out) {
    const std::vector<float> n = numbersIn(v.asString());
    if (n.size() != 4 || !allFinite(n) || n[2] < 0 || n[3] < 0) {
        return false;
    }
    out = Rect{n[0], n[1], n[2], n[3]};
    return true;
}

bool readPair(const PlistValue& v, float& a, float& b) {
    const std::vector<float> n = numbersIn(v.asString());
    if (n.size() != 2 || !allFinite(n)) {
        return false;
    }
    a = n[0];
    b = n[1];
    return true;
}

// Keeps the trailing slash, so the result can be joined directly to a file name: "ui/icons.plist"
// gives "ui/", and a name without a slash gives an empty string.
std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}
} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache* cache = new SpriteFrameCache();
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistName) {
    if (_loadedFiles.count(plistName)) {
        return true;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(plistName);
    if (path.empty()) {
        ErrorLog::reportOnce("sprite sheet not found: " + plistName);
        return false;
    }
    std::string error;
    const PlistValue root = PlistValue::parse(files->getDataFromFile(path), &error);
    const PlistValue& frames = root["frames"];
    if (!root.isDict() || !frames.isDict()) {
        ErrorLog::reportOnce("bad sprite sheet " + plistName + ": " + (error.empty() ? "no frames" : error));
        return false;
    }
    std::string textureName = root["metadata"]["textureFileName"].asString();
    // Falls back to the plist's own name: "ui/icons.plist" becomes "ui/icons.png", then
    // "icons.png". The folder is cut off because the addImage call below puts it back for both
    // cases.
    if (textureName.empty()) {
        textureName = plistName.substr(0, plistName.rfind('.')) + ".png";
        textureName = textureName.substr(folderOf(textureName).size());
    }
    Texture* texture = TextureCache::getInstance()->addImage(folderOf(plistName) + textureName);
    if (!texture) {
        ErrorLog::reportOnce("sprite sheet " + plistName + " has no usable texture " + textureName);
        return false;
    }

    // Parse everything first so a bad entry leaves the cache as it was.
    std::vector<std::pair<std::string, RefPtr<SpriteFrame>>> parsed;
    for (const auto& [name, entry] : frames.dict()) {
        // The format is chosen per entry by the presence of "textureRect", and the other keys
        // follow from that choice.
        const bool format3 = entry.has("textureRect");
        Rect rect;
        float ox = 0, oy = 0, sw = 0, sh = 0;
        // Offset and source size may be absent, but if present they must parse. An absent source
        // size stays 0 x 0, which SpriteFrame::init replaces with the rectangle's size.
        const bool ok = readRect(entry[format3 ? "textureRect" : "frame"], rect) &&
                        (!entry.has(format3 ? "spriteOffset" : "offset") ||
                         readPair(entry[format3 ? "spriteOffset" : "offset"], ox, oy)) &&
                        (!entry.has(format3 ? "spriteSourceSize" : "sourceSize") ||
                         readPair(entry[format3 ? "spriteSourceSize" : "sourceSize"], sw, sh));
        const bool rotated = entry[format3 ? "textureRotated" : "rotated"].asBool(false);
        // Bounds are checked on the area covered in the texture. A rotated frame at (2, 182) of
        // size 92 x 40 spans x from 2 to 42 and y from 182 to 274.
        const float regionW = rotated ? rect.size.height : rect.size.width;
        const float regionH = rotated ? rect.size.width : rect.size.height;
        if (!ok || rect.getMinX() < 0 || rect.getMinY() < 0 ||
            rect.getMinX() + regionW > static_cast<float>(texture->getPixelsWide()) ||
            rect.getMinY() + regionH > static_cast<float>(texture->getPixelsHigh())) {
            ErrorLog::reportOnce("bad sprite sheet " + plistName + ": frame '" + name + "' is malformed");
            return false;
        }
        parsed.emplace_back(name, SpriteFrame::create(texture, rect, rotated, Vec2{ox, oy}, Size{sw, sh}));
    }
    for (auto& [name, frame] : parsed) {
        // A name already in the table is overwritten; sprites showing the old frame keep it
        // through their own reference.
        _frames[name] = frame;
    }
    // Recorded last, so a sheet that failed is tried again on the next call.
    _loadedFiles.insert(plistName);
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistName) const {
    return _loadedFiles.count(plistName) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame) {
        _frames[name] = frame;
    }
}

// The pointer comes without a reference of its own. A caller that keeps it past a removal or
// replacement has to hold a RefPtr.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second.get();
}

// Both containers are cleared together. If the file names stayed, a later load would report
// success without adding any frames.
void SpriteFrameCache::removeSpriteFrames() {
    _frames.clear();
    _loadedFiles.clear();
}

} // namespace engine

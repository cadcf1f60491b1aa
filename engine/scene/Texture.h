#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Size.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// An image as the engine knows it: where it comes from and how large it is. Pixels live with the
/// renderer, which uploads the file on first draw and keeps its handle here. Sizes in points are
/// pixels divided by the director's content scale factor.
class Texture : public Ref {
public:
    /// Reads the PNG header of `fullPath`'s bytes; nullptr (reported once) when they are not a PNG.
    static Texture* createFromPngData(const std::string& fullPath, const std::vector<uint8_t>& bytes);
    /// A texture of a known size, for images that do not come from a file (generated ones).
    static Texture* createWithSize(const std::string& key, int pixelsWide, int pixelsHigh);
    Texture();
    ~Texture() override;
    bool init(const std::string& path, int pixelsWide, int pixelsHigh);

    /// Width and height from a PNG signature and IHDR chunk; false for anything else or a size of 0.
    static bool readPngSize(const std::vector<uint8_t>& bytes, int& width, int& height);

    const std::string& getPath() const { return _path; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    Size getContentSizeInPixels() const {
        return {static_cast<float>(_pixelsWide), static_cast<float>(_pixelsHigh)};
    }
    /// Pixels / content scale factor.
    Size getContentSize() const;

    /// Nearest sampling: every screen pixel takes exactly one texel. Grids of cells packed edge to
    /// edge (character maps) need it, as filtering would blend a cell's border with its neighbour's.
    /// Off by default: filtered sampling, for images whose frames are apart (sprite sheets).
    void setNearestSampling(bool nearest) { _nearest = nearest; }
    bool isNearestSampling() const { return _nearest; }

    /// A renderer's own object for this texture, one for each `kind` (any address of the renderer's
    /// own, such as its release function), so a window's device and an offscreen target's pixels
    /// live side by side. `release` runs when the texture dies or that kind's handle is replaced.
    void setBackendHandle(const void* kind, void* handle, void (*release)(void*));
    void* getBackendHandle(const void* kind) const;

    /// Unique to this texture among every texture of the process, so a texture made where a freed
    /// one lived is never taken for it.
    uint64_t getSerial() const { return _serial; }

private:
    uint64_t _serial;
    std::string _path;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    bool _nearest = false;
    struct Handle {
        const void* kind;
        void* handle;
        void (*release)(void*);
    };
    std::vector<Handle> _handles;
};

} // namespace engine

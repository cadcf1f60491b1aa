/*
 * Records an image's path and pixel size, and keeps the renderers' handles for it until they are
 * replaced or the texture dies. A PNG's size is read from its header alone, with no pixels
 * decoded, before the texture object is created. Sizes in points are worked out on each call from
 * the default stage's scale factor.
 */
#include "engine/scene/Texture.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/scene/Stage.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> nextSerial{1};
} // namespace

// Relaxed order is enough: the atomic increment alone makes serials distinct, and no other data is
// published through it.
Texture::Texture() : _serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

Texture::~Texture() {
    for (const Handle& h : _handles) {
        if (h.release) {
            h.release(h.handle);
        }
    }
}

bool Texture::init(const std::string& path, int pixelsWide, int pixelsHigh) {
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        return false;
    }
    _path = path;
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    return true;
}

Texture* Texture::createWithSize(const std::string& key, int pixelsWide, int pixelsHigh) {
    return createObject<Texture>(key, pixelsWide, pixelsHigh);
}

Texture* Texture::createFromPngData(const std::string& fullPath, const std::vector<uint8_t>& bytes) {
    int w = 0, h = 0;
    if (!readPngSize(bytes, w, h)) {
        ErrorLog::reportOnce("not a readable PNG image: " + fullPath);
        return nullptr;
    }
    return createObject<Texture>(fullPath, w, h);
}

bool Texture::readPngSize(const std::vector<uint8_t>& bytes, int& width, int& height) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the first chunk: length 13, type "IHDR", width and height big-endian.
    if (bytes.size() < 24) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] != signature[i]) {
            return false;
        }
    }
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') {
        return false;
    }
    // The casts come before the shifts because a byte would be promoted to int, where a high byte
    // of 128 or more shifted by 24 does not fit. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
    auto be32 = [&](std::size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
               (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    // The format caps dimensions at 2^31 - 1; anything past a sane texture size is a corrupt file.
    if (w == 0 || h == 0 || w > 32768 || h > 32768) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

Size Texture::getContentSize() const {
    const float factor = Stage::getDefault()->getContentScaleFactor();
    return {static_cast<float>(_pixelsWide) / factor, static_cast<float>(_pixelsHigh) / factor};
}

void Texture::setBackendHandle(const void* kind, void* handle, void (*release)(void*)) {
    for (auto it = _handles.begin(); it != _handles.end(); ++it) {
        if (it->kind == kind) {
            // Copied because erase invalidates the iterator. The entry is gone before release
            // runs, so a lookup made from inside release no longer finds the old handle.
            const Handle old = *it;
            _handles.erase(it);
            if (old.release) {
                old.release(old.handle);
            }
            break;
        }
    }
    // A null handle only clears the kind's entry, after which getBackendHandle returns nullptr for
    // it.
    if (handle) {
        _handles.push_back(Handle{kind, handle, release});
    }
}

void* Texture::getBackendHandle(const void* kind) const {
    for (const Handle& h : _handles) {
        if (h.kind == kind) {
            return h.handle;
        }
    }
    return nullptr;
}

} // namespace engine
